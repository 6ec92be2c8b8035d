// SPDX-License-Identifier: MIT
/* The clipboard benchmark's stopwatch: times, from outside a program, what
 * a user would see of it on the X server.
 *
 *   x-stopwatch paste [--expect FILE | --out FILE] [--timeout S] -- CMD...
 *       Starts CMD (a key sent with xdotool, a relay through xclip) and
 *       waits until another client takes the clipboard, then pastes the
 *       clipboard's UTF8_STRING as any program does (with INCR for a big
 *       text). Prints the seconds from starting CMD to the last byte pasted.
 *       With --expect the text is checked byte for byte against FILE as it
 *       arrives; with --out it is written to FILE; with neither, nothing is
 *       pasted and the time runs to the new owner's taking the clipboard.
 *
 *   x-stopwatch repaint [--timeout S] [--settle MS] [--min-width PX] WINDOW KEY
 *       Sends KEY ("x", "F4", "ctrl+End", "Return") with the XTEST
 *       extension, as xdotool does, to the window that has the focus, or
 *       clicks a button at a point of WINDOW ("click2@650,247"), and
 *       watches WINDOW with the DAMAGE extension. Prints the seconds from
 *       the key to the window's repaint: the last drawing on WINDOW, at
 *       least PX pixels wide (24), that no other follows within MS
 *       milliseconds (300). The caret's blinking draws narrower strips and
 *       is not counted unless PX allows; the toolkit draws a window from a
 *       buffer of its own, so its drawing on the window is the finished
 *       picture.
 *
 * Exit status: 0 with the figure on stdout; 1 when CMD fails or the X
 * server lacks what is needed; 2 when the pasted text differs from FILE
 * (where it differs is on stderr); 3 when nothing happens in time. */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { Ok = 0, Failed = 1, Differs = 2, TimedOut = 3 };

static const char* Program = "x-stopwatch";

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Waits until an event is queued or the deadline passes; false at the
 * deadline. */
static int WaitForEvent(Display* display, double deadline)
{
    while (XPending(display) == 0) {
        const double left = deadline - Now();
        if (left <= 0)
            return 0;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)(left * 1000) + 1);
    }
    return 1;
}

/* Where the pasted bytes go: compared with the expected text, or written
 * to a file. */
typedef struct {
    const unsigned char* expected;
    size_t expectedSize;
    FILE* out;
    int writeFailed;
    size_t received;
    size_t firstDifference; /* SIZE_MAX while none */
} Sink;

static void Take(Sink* sink, const unsigned char* bytes, size_t size)
{
    if (sink->out != NULL) {
        if (fwrite(bytes, 1, size, sink->out) != size)
            sink->writeFailed = 1;
    } else if (sink->firstDifference == SIZE_MAX) {
        for (size_t i = 0; i < size; ++i) {
            const size_t at = sink->received + i;
            if (at >= sink->expectedSize || bytes[i] != sink->expected[at]) {
                sink->firstDifference = at;
                break;
            }
        }
    }
    sink->received += size;
}

/* Reads the whole of PROPERTY on WINDOW into the sink, deleting it; its
 * type goes to *type. False when it cannot be read. */
static int ReadProperty(Display* display, Window window, Atom property, Atom* type, Sink* sink)
{
    long offset = 0; /* in 32-bit units, as the protocol counts */
    for (;;) {
        int format;
        unsigned long count, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(display, window, property, offset, 1L << 20, False, AnyPropertyType, type,
                               &format, &count, &after, &data)
            != Success)
            return 0;
        const size_t bytes = count * (size_t)(format / 8);
        if (data != NULL)
            Take(sink, data, bytes);
        XFree(data);
        if (after == 0)
            break;
        offset += (long)(bytes / 4);
    }
    XDeleteProperty(display, window, property);
    return 1;
}

/* Pastes the clipboard's UTF8_STRING into the sink, as a paste into any
 * program does. */
static int Paste(Display* display, Window window, Sink* sink, double deadline)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "X_STOPWATCH_PASTE", False);

    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XEvent event;
    do {
        if (!WaitForEvent(display, deadline))
            return TimedOut;
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    if (event.xselection.property == None) {
        fprintf(stderr, "%s: the clipboard's owner refused UTF8_STRING\n", Program);
        return Failed;
    }

    /* A small text comes whole in the property; a big one is announced as
     * INCR and then comes in pieces, each put in the property after the
     * last one is deleted, ending with an empty piece. */
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                           &after, &data)
        != Success)
        return Failed;
    XFree(data);
    if (type != incr)
        return ReadProperty(display, window, property, &type, sink) ? Ok : Failed;

    XDeleteProperty(display, window, property); /* asks for the first piece */
    XFlush(display);
    for (;;) {
        do {
            if (!WaitForEvent(display, deadline))
                return TimedOut;
            XNextEvent(display, &event);
        } while (event.type != PropertyNotify || event.xproperty.atom != property
                 || event.xproperty.state != PropertyNewValue);
        const size_t before = sink->received;
        if (!ReadProperty(display, window, property, &type, sink))
            return Failed;
        XFlush(display);
        if (sink->received == before)
            return Ok;
    }
}

/* Starts CMD without its output, so that stdout holds the figure alone
 * (and a command that leaves a process behind, as xclip does, holds no
 * pipe of the caller open). */
static pid_t Start(char* const command[])
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(command[0], command);
        fprintf(stderr, "%s: cannot run %s: %s\n", Program, command[0], strerror(errno));
        _exit(127);
    }
    return child;
}

static int Finished(pid_t child)
{
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s: the command failed\n", Program);
        return 0;
    }
    return 1;
}

static int PasteAfter(double timeout, const char* expectPath, const char* outPath, char* const command[])
{
    Sink sink = {NULL, 0, NULL, 0, 0, SIZE_MAX};
    if (expectPath != NULL) {
        const int fd = open(expectPath, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            fprintf(stderr, "%s: cannot read %s\n", Program, expectPath);
            return Failed;
        }
        sink.expectedSize = (size_t)st.st_size;
        if (sink.expectedSize > 0) {
            void* map = mmap(NULL, sink.expectedSize, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map == MAP_FAILED) {
                fprintf(stderr, "%s: cannot map %s\n", Program, expectPath);
                return Failed;
            }
            sink.expected = map;
        }
        close(fd);
    } else if (outPath != NULL) {
        sink.out = fopen(outPath, "wb");
        if (sink.out == NULL) {
            fprintf(stderr, "%s: cannot write %s\n", Program, outPath);
            return Failed;
        }
    }

    Display* display = XOpenDisplay(NULL);
    int event, error;
    if (display == NULL || !XFixesQueryExtension(display, &event, &error)) {
        fprintf(stderr, "%s: cannot open the display or it has no XFIXES\n", Program);
        return Failed;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);

    const double start = Now();
    const double deadline = start + timeout;
    const pid_t child = Start(command);
    int result = TimedOut;
    for (;;) { /* until another client takes the clipboard */
        if (!WaitForEvent(display, deadline))
            break;
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == event + XFixesSelectionNotify && ((XFixesSelectionNotifyEvent*)&e)->owner != None) {
            result = expectPath != NULL || outPath != NULL ? Paste(display, window, &sink, deadline) : Ok;
            break;
        }
    }
    const double seconds = Now() - start;
    if (result == TimedOut)
        fprintf(stderr, "%s: the clipboard was not taken (and pasted) within %.0f s\n", Program, timeout);
    if (!Finished(child) && result == Ok)
        result = Failed;
    if (result == Ok && sink.out != NULL && (fclose(sink.out) != 0 || sink.writeFailed)) {
        fprintf(stderr, "%s: cannot write %s\n", Program, outPath);
        result = Failed;
    }
    if (result == Ok && expectPath != NULL && (sink.firstDifference != SIZE_MAX || sink.received != sink.expectedSize)) {
        const size_t at = sink.firstDifference != SIZE_MAX ? sink.firstDifference : sink.received;
        fprintf(stderr, "%s: the pasted text (%zu bytes) differs from %s (%zu bytes) at byte %zu\n", Program,
                sink.received, expectPath, sink.expectedSize, at);
        result = Differs;
    }
    if (result == Ok)
        printf("%.6f\n", seconds);
    XCloseDisplay(display);
    return result;
}

/* Presses and releases KEY, "ctrl+" and "shift+" in front of it holding
 * those down; or "clickB@X,Y" moves the pointer to X,Y in WINDOW and
 * clicks button B there. False when a name is no key of this keyboard. */
static int SendKey(Display* display, Window window, const char* key)
{
    unsigned button;
    int x, y;
    char end;
    if (sscanf(key, "click%u@%d,%d%c", &button, &x, &y, &end) == 3) {
        int rootX, rootY;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        return 1;
    }
    KeyCode held[4];
    int count = 0;
    const char* name = key;
    for (const char* plus; (plus = strchr(name, '+')) != NULL && plus[1] != '\0'; name = plus + 1) {
        const size_t length = (size_t)(plus - name);
        const char* modifier = length == 4 && strncmp(name, "ctrl", 4) == 0    ? "Control_L"
                               : length == 5 && strncmp(name, "shift", 5) == 0 ? "Shift_L"
                               : length == 3 && strncmp(name, "alt", 3) == 0   ? "Alt_L"
                                                                               : NULL;
        if (modifier == NULL || count == 4)
            return 0;
        held[count++] = XKeysymToKeycode(display, XStringToKeysym(modifier));
    }
    const KeySym symbol = XStringToKeysym(name);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0)
        return 0;
    for (int i = 0; i < count; ++i)
        XTestFakeKeyEvent(display, held[i], True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (int i = count; i-- > 0;)
        XTestFakeKeyEvent(display, held[i], False, CurrentTime);
    XFlush(display);
    return 1;
}

static int RepaintAfter(double timeout, double settle, int minWidth, Window window, const char* key)
{
    Display* display = XOpenDisplay(NULL);
    int damageEvent, damageError, testEvent, testError, major, minor;
    if (display == NULL || !XDamageQueryExtension(display, &damageEvent, &damageError)
        || !XTestQueryExtension(display, &testEvent, &testError, &major, &minor)) {
        fprintf(stderr, "%s: cannot open the display or it lacks DAMAGE or XTEST\n", Program);
        return Failed;
    }
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    /* What the window drew before the key is none of the key's doing. */
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
    }

    const double start = Now();
    const double deadline = start + timeout;
    if (!SendKey(display, window, key)) {
        fprintf(stderr, "%s: no key %s on this keyboard\n", Program, key);
        return Failed;
    }
    double last = -1;
    while (WaitForEvent(display, last < 0 ? deadline : last + settle / 1000)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != damageEvent + XDamageNotify)
            continue;
        const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&e;
        if (getenv("X_STOPWATCH_TRACE") != NULL)
            fprintf(stderr, "%9.3f ms: %dx%d+%d+%d\n", (Now() - start) * 1000, notify->area.width,
                    notify->area.height, notify->area.x, notify->area.y);
        if (notify->area.width >= minWidth)
            last = Now();
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    if (last < 0) {
        fprintf(stderr, "%s: the window did not repaint within %.0f s of %s\n", Program, timeout, key);
        return TimedOut;
    }
    printf("%.6f\n", last - start);
    return Ok;
}

static int Usage(void)
{
    fprintf(stderr,
            "usage: %s paste [--expect FILE | --out FILE] [--timeout S] -- CMD...\n"
            "       %s repaint [--timeout S] [--settle MS] [--min-width PX] WINDOW KEY\n",
            Program, Program);
    return Failed;
}

int main(int argc, char* argv[])
{
    if (argc < 2)
        return Usage();
    double timeout = 600;
    double settle = 300;
    int minWidth = 24; /* narrower drawings are the caret's */
    const char* expect = NULL;
    const char* out = NULL;
    int i = 2;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0'; i += 2) {
        if (strcmp(argv[i], "--timeout") == 0)
            timeout = atof(argv[i + 1]);
        else if (strcmp(argv[i], "--settle") == 0)
            settle = atof(argv[i + 1]);
        else if (strcmp(argv[i], "--min-width") == 0)
            minWidth = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--expect") == 0)
            expect = argv[i + 1];
        else if (strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else
            return Usage();
    }
    if (strcmp(argv[1], "paste") == 0 && (expect == NULL || out == NULL) && i + 1 < argc
        && strcmp(argv[i], "--") == 0)
        return PasteAfter(timeout, expect, out, argv + i + 1);
    if (strcmp(argv[1], "repaint") == 0 && i + 2 == argc)
        return RepaintAfter(timeout, settle, minWidth, (Window)strtoul(argv[i], NULL, 0), argv[i + 1]);
    return Usage();
}
