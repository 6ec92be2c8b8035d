// SPDX-License-Identifier: MIT
/* A clipboard owner that goes away in the middle of a paste: it offers
 * UTF8_STRING when asked for its TARGETS, and then never gives the text.
 *   clip-vanish targets: exits right after answering the first TARGETS
 *                        request, so that the request for the text finds
 *                        no owner;
 *   clip-vanish data:    answers TARGETS, and exits on the first request
 *                        for the text without answering it.
 * Prints "owner" on stdout once it owns the clipboard. */
#include <string.h>

#include "owner.h"

int main(int argc, char* argv[])
{
    if (argc != 2 || (strcmp(argv[1], "targets") != 0 && strcmp(argv[1], "data") != 0)) {
        fprintf(stderr, "usage: %s targets|data\n", argv[0]);
        return 2;
    }
    const int exitAfterTargets = strcmp(argv[1], "targets") == 0;
    Window window;
    Display* display = OwnClipboard(argv[0], &window);
    if (display == NULL)
        return 1;
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent* request = &event.xselectionrequest;
        XSelectionEvent reply = AnswerTo(request);
        if (request->target == targets) {
            WriteTargets(display, &reply, utf8);
        } else {
            reply.property = None; /* refused */
            if (!exitAfterTargets)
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
