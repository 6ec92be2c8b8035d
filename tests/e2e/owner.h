// SPDX-License-Identifier: MIT
/* What the clipboard owners of the end-to-end tests share: taking the
 * clipboard, and the answer to a request. */
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>

/* Opens the display and takes the clipboard with a window of its own, and
 * prints "owner" on stdout once it owns it. Null, with the reason on
 * stderr, when it cannot. */
static inline Display* OwnClipboard(const char* program, Window* window)
{
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot open display\n", program);
        return NULL;
    }
    *window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, *window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != *window) {
        fprintf(stderr, "%s: cannot own the clipboard\n", program);
        XCloseDisplay(display);
        return NULL;
    }
    printf("owner\n");
    fflush(stdout);
    return display;
}

/* The answer to a request, giving the property that the owner writes to
 * (an old requestor that names none means the target). Set its property to
 * None to refuse. */
static inline XSelectionEvent AnswerTo(const XSelectionRequestEvent* request)
{
    XSelectionEvent reply = {0};
    reply.type = SelectionNotify;
    reply.requestor = request->requestor;
    reply.selection = request->selection;
    reply.target = request->target;
    reply.time = request->time;
    reply.property = request->property != None ? request->property : request->target;
    return reply;
}

/* Writes the list of targets, TARGETS itself and target, as the answer's
 * property. */
static inline void WriteTargets(Display* display, const XSelectionEvent* reply, Atom target)
{
    const Atom offered[] = {XInternAtom(display, "TARGETS", False), target};
    XChangeProperty(display, reply->requestor, reply->property, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)offered, 2);
}
