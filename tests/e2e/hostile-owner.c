// SPDX-License-Identifier: MIT
/* A clipboard owner that is slow, stalls or lies, for the tests of reading
 * the clipboard: it offers one target and serves a file's bytes as it, the
 * way the options say.
 *   -t TARGET   the target offered (UTF8_STRING unless given)
 *   -f FILE     the bytes served (none: an empty text)
 *   -d SECONDS  wait this long before each answer: the list of targets, the
 *               text or its INCR header, and each chunk
 *   -i BYTES    send the text incrementally (INCR) in chunks of BYTES
 *   -g SECONDS  wait this long before each chunk only (-d unless given)
 *   -s N        stall the first incremental transfer after N chunks: the
 *               rest never comes; later transfers are sent whole
 *   -c SIZE     the size that the INCR header claims (the true size unless
 *               given)
 *   -r          refuse to give the text (it is still offered)
 *   -e          answer that the text is given, and write none
 *   -n          never answer a request for the TARGETS list
 *   -a TARGET:FILE  offer a second target too, served whole from FILE, and
 *               listed after the first
 *   -T COUNT    list COUNT targets (the first one, over and over)
 *   -N SECONDS  while stalled (-s), send the requestor a SelectionNotify
 *               that answers nothing every SECONDS, for as long as its
 *               window lives
 *   -R N        after N chunks of an incremental transfer, take the
 *               clipboard anew (a new ownership time) and go on with the
 *               second target's bytes (-a) from there, or the same ones
 *   -l SECONDS  end after this long whatever happens (120 unless given)
 * It follows ICCCM for INCR: each chunk waits for the requestor to delete
 * the previous one, and a chunk of length zero ends the transfer. It exits
 * on SelectionClear, when another program takes the clipboard. Every wait
 * is bounded, so that it never hangs a test. Prints "owner" on stdout once
 * it owns the clipboard. */
#define _POSIX_C_SOURCE 200809L
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "owner.h"

/* How long a chunk waits for the requestor to take the one before: longer
 * than the reader's own limit on silence, so that a gap is never ours. */
static const double ChunkWait = 15.0;

static Display* display;
static double deadline; /* the -l limit, as a time of now() */
static int requestFailed; /* an X error since it was last cleared */

/* Requests that came while another was being answered, in order. */
static XSelectionRequestEvent pending[64];
static int pendingCount;

/* The property whose deletion a chunk waits for. */
static Window awaitedWindow;
static Atom awaitedProperty;
static int awaitedDeleted;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The requestor's window may be gone by the time we answer: that is an
 * error on this one request, not the end of the owner. */
static int noteError(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    requestFailed = 1;
    return 0;
}

static void finish(int status)
{
    XCloseDisplay(display);
    exit(status);
}

static void handle(const XEvent* event)
{
    switch (event->type) {
    case SelectionClear:
        finish(0); /* another program took the clipboard */
        break;
    case SelectionRequest:
        if (pendingCount < (int)(sizeof pending / sizeof pending[0]))
            pending[pendingCount++] = event->xselectionrequest;
        else
            fprintf(stderr, "hostile-owner: too many requests at once; one left unanswered\n");
        break;
    case PropertyNotify:
        if (event->xproperty.window == awaitedWindow && event->xproperty.atom == awaitedProperty &&
            event->xproperty.state == PropertyDelete)
            awaitedDeleted = 1;
        break;
    default:
        break;
    }
}

/* Handles the events that have come, or waits for some until `until`. */
static void pump(double until)
{
    if (now() >= deadline) {
        fprintf(stderr, "hostile-owner: time is up\n");
        finish(1);
    }
    if (XPending(display) == 0) {
        const double left = (until < deadline ? until : deadline) - now();
        if (left > 0) {
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, left > 1 ? 1000 : (int)(left * 1000) + 1);
        }
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(&event);
    }
}

static void waitSeconds(double seconds)
{
    const double until = now() + seconds;
    do
        pump(until);
    while (now() < until);
}

/* Waits until the requestor deletes its property. False when it does not
 * within ChunkWait or its window is gone. */
static int propertyDeleted(Window requestor, Atom property)
{
    awaitedWindow = requestor;
    awaitedProperty = property;
    awaitedDeleted = 0;
    const double until = now() + ChunkWait;
    while (!awaitedDeleted && !requestFailed && now() < until)
        pump(until);
    awaitedWindow = None;
    return awaitedDeleted;
}

struct Serving {
    Atom target;
    Atom incr;
    Atom targets;
    const unsigned char* bytes;
    size_t size;
    double delay;
    double chunkDelay; /* -g: negative for -d's */
    size_t chunk;    /* 0: the whole text at once */
    long stallAfter; /* -1: never */
    long claimed;    /* -1: the true size */
    int refuse;
    int emptyHanded;
    int silentTargets;
    Atom other;      /* -a: None, or the second target */
    const unsigned char* otherBytes;
    size_t otherSize;
    long targetCount; /* -T: 0 for the plain list */
    double fakeNotify; /* -N: 0 for none */
    long retakeAfter; /* -R: -1 for never */
    Window window;
    Atom clipboard;
};

/* A SelectionNotify that answers no request of the requestor's, sent every
 * `every` seconds while its window lives, at most 60 s. */
static void fakeNotifies(Window requestor, Atom target, double every)
{
    XSelectionEvent fake = {0};
    fake.type = SelectionNotify;
    fake.requestor = requestor;
    fake.selection = XInternAtom(display, "CLIPBOARD", False);
    fake.target = target;
    fake.property = None;
    fake.time = CurrentTime;
    requestFailed = 0;
    const double until = now() + 60;
    while (!requestFailed && now() < until) {
        waitSeconds(every);
        XSendEvent(display, requestor, False, NoEventMask, (XEvent*)&fake);
        XSync(display, False);
    }
    fprintf(stderr, "hostile-owner: stopped the fake answers\n");
}

/* Sends the text's chunks once the INCR header is read. Returns once the
 * last, empty chunk is written, or on a stall, or when the requestor stops
 * taking chunks. */
static void sendChunks(struct Serving* s, Window requestor, Atom property)
{
    long sent = 0;
    size_t offset = 0;
    for (;;) {
        if (sent == s->stallAfter) {
            s->stallAfter = -1;
            fprintf(stderr, "hostile-owner: stalled after %ld chunks\n", sent);
            if (s->fakeNotify > 0)
                fakeNotifies(requestor, s->target, s->fakeNotify);
            break;
        }
        if (sent == s->retakeAfter) {
            s->retakeAfter = -1;
            XSetSelectionOwner(display, s->clipboard, s->window, CurrentTime);
            if (s->other != None) {
                s->bytes = s->otherBytes;
                s->size = s->otherSize > offset ? s->otherSize : offset;
            }
            fprintf(stderr, "hostile-owner: took the clipboard anew after %ld chunks\n", sent);
        }
        if (!propertyDeleted(requestor, property)) {
            fprintf(stderr, "hostile-owner: the requestor stopped after %ld chunks\n", sent);
            break;
        }
        waitSeconds(s->chunkDelay >= 0 ? s->chunkDelay : s->delay);
        const size_t length = s->size - offset < s->chunk ? s->size - offset : s->chunk;
        XChangeProperty(display, requestor, property, s->target, 8, PropModeReplace, s->bytes + offset, (int)length);
        XSync(display, False);
        if (length == 0)
            break;
        offset += length;
        ++sent;
    }
    XSelectInput(display, requestor, NoEventMask);
    XSync(display, False);
}

static void answer(struct Serving* s, const XSelectionRequestEvent* request)
{
    if (request->target == s->targets && s->silentTargets)
        return;
    waitSeconds(s->delay);
    XSelectionEvent reply = AnswerTo(request);
    requestFailed = 0;
    const int incremental = request->target == s->target && !s->refuse && !s->emptyHanded && s->chunk > 0;
    if (request->target == s->targets && s->targetCount > 0) {
        /* In appended pieces: the whole list may be more than one request holds. */
        Atom piece[1 << 16];
        for (size_t i = 0; i < sizeof piece / sizeof piece[0]; ++i)
            piece[i] = s->target;
        XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32, PropModeReplace, NULL, 0);
        for (long left = s->targetCount; left > 0; left -= 1 << 16) {
            const int n = left < (1 << 16) ? (int)left : 1 << 16;
            XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32, PropModeAppend,
                            (const unsigned char*)piece, n);
        }
    } else if (request->target == s->targets) {
        WriteTargets(display, &reply, s->target);
        if (s->other != None)
            XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32, PropModeAppend,
                            (const unsigned char*)&s->other, 1);
    } else if (request->target == s->other && s->other != None) {
        XChangeProperty(display, request->requestor, reply.property, s->other, 8, PropModeReplace, s->otherBytes,
                        (int)s->otherSize);
    } else if (incremental) {
        /* Watch the requestor's property before the header, so that its
         * deletion, which asks for the first chunk, is not missed. */
        const long size = s->claimed >= 0 ? s->claimed : (long)s->size;
        XSelectInput(display, request->requestor, PropertyChangeMask);
        XChangeProperty(display, request->requestor, reply.property, s->incr, 32, PropModeReplace,
                        (const unsigned char*)&size, 1);
    } else if (request->target == s->target && !s->refuse) {
        if (!s->emptyHanded)
            XChangeProperty(display, request->requestor, reply.property, s->target, 8, PropModeReplace,
                            s->bytes, (int)s->size);
    } else {
        reply.property = None;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&reply);
    XSync(display, False);
    if (incremental && !requestFailed)
        sendChunks(s, request->requestor, reply.property);
}

static unsigned char* readFile(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return NULL;
    unsigned char* bytes = NULL;
    size_t capacity = 0;
    *size = 0;
    for (;;) {
        if (*size == capacity) {
            capacity = capacity ? 2 * capacity : 1 << 16;
            unsigned char* grown = realloc(bytes, capacity);
            if (grown == NULL) {
                free(bytes);
                fclose(f);
                return NULL;
            }
            bytes = grown;
        }
        const size_t n = fread(bytes + *size, 1, capacity - *size, f);
        if (n == 0)
            break;
        *size += n;
    }
    fclose(f);
    return bytes;
}

int main(int argc, char* argv[])
{
    const char* targetName = "UTF8_STRING";
    const char* file = NULL;
    double lifetime = 120;
    struct Serving s = {0};
    s.stallAfter = -1;
    s.claimed = -1;
    s.retakeAfter = -1;
    s.chunkDelay = -1;
    const char* other = NULL;
    int option;
    while ((option = getopt(argc, argv, "t:f:d:g:i:s:c:renl:a:T:N:R:")) != -1) {
        switch (option) {
        case 't': targetName = optarg; break;
        case 'f': file = optarg; break;
        case 'd': s.delay = atof(optarg); break;
        case 'g': s.chunkDelay = atof(optarg); break;
        case 'i': s.chunk = (size_t)atol(optarg); break;
        case 's': s.stallAfter = atol(optarg); break;
        case 'c': s.claimed = atol(optarg); break;
        case 'r': s.refuse = 1; break;
        case 'e': s.emptyHanded = 1; break;
        case 'n': s.silentTargets = 1; break;
        case 'l': lifetime = atof(optarg); break;
        case 'a': other = optarg; break;
        case 'T': s.targetCount = atol(optarg); break;
        case 'N': s.fakeNotify = atof(optarg); break;
        case 'R': s.retakeAfter = atol(optarg); break;
        default:
            fprintf(stderr, "usage: %s [-t TARGET] [-f FILE] [-d SECONDS] [-i BYTES [-g SECONDS] [-s N] [-c SIZE]] [-r] [-e] [-n] [-l SECONDS]\n"
                    "       [-a TARGET:FILE] [-T COUNT] [-N SECONDS] [-R N]\n",
                    argv[0]);
            return 2;
        }
    }
    unsigned char* bytes = NULL;
    if (file != NULL && (bytes = readFile(file, &s.size)) == NULL) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], file);
        return 1;
    }
    s.bytes = bytes != NULL ? bytes : (const unsigned char*)"";
    char* otherName = NULL;
    if (other != NULL) {
        const char* colon = strchr(other, ':');
        if (colon == NULL) {
            fprintf(stderr, "%s: -a wants TARGET:FILE\n", argv[0]);
            return 2;
        }
        otherName = strndup(other, (size_t)(colon - other));
        if ((s.otherBytes = readFile(colon + 1, &s.otherSize)) == NULL) {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], colon + 1);
            return 1;
        }
    }
    deadline = now() + lifetime;

    XSetErrorHandler(noteError);
    Window window;
    if ((display = OwnClipboard(argv[0], &window)) == NULL)
        return 1;
    s.target = XInternAtom(display, targetName, False);
    s.incr = XInternAtom(display, "INCR", False);
    s.targets = XInternAtom(display, "TARGETS", False);
    s.other = otherName != NULL ? XInternAtom(display, otherName, False) : None;
    s.window = window;
    s.clipboard = XInternAtom(display, "CLIPBOARD", False);

    for (;;) {
        if (pendingCount == 0) {
            pump(deadline);
            continue;
        }
        const XSelectionRequestEvent request = pending[0];
        memmove(pending, pending + 1, (size_t)--pendingCount * sizeof pending[0]);
        answer(&s, &request);
    }
}
