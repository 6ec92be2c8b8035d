/* A clipboard owner that goes away in the middle of a paste: it offers
 * UTF8_STRING when asked for its TARGETS, and then never gives the text.
 *   clip-vanish targets: exits right after answering the first TARGETS
 *                        request, so that the request for the text finds
 *                        no owner;
 *   clip-vanish data:    answers TARGETS, and exits on the first request
 *                        for the text without answering it.
 * Prints "owner" on stdout once it owns the clipboard. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char* argv[])
{
    if (argc != 2 || (strcmp(argv[1], "targets") != 0 && strcmp(argv[1], "data") != 0)) {
        fprintf(stderr, "usage: %s targets|data\n", argv[0]);
        return 2;
    }
    const int exitAfterTargets = strcmp(argv[1], "targets") == 0;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot open display\n", argv[0]);
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        fprintf(stderr, "%s: cannot own the clipboard\n", argv[0]);
        return 1;
    }
    printf("owner\n");
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent* request = &event.xselectionrequest;
        XSelectionEvent reply = {0};
        reply.type = SelectionNotify;
        reply.requestor = request->requestor;
        reply.selection = request->selection;
        reply.target = request->target;
        reply.time = request->time;
        reply.property = None; /* refused, unless it is TARGETS */
        if (request->target == targets) {
            const Atom offered[] = {targets, utf8};
            reply.property = request->property != None ? request->property : request->target;
            XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char*)offered, 2);
        } else if (!exitAfterTargets) {
            break; /* gone, the request unanswered */
        }
        XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&reply);
        XSync(display, False);
        if (exitAfterTargets && request->target == targets)
            break;
    }
    XCloseDisplay(display);
    return 0;
}
