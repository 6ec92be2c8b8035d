// SPDX-License-Identifier: MIT
/* A Wayland clipboard owner that is slow, stalls, lingers or dies, for the
 * tests of reading the clipboard: it offers each TYPE and serves its FILE's
 * bytes as it, the way MODE says.
 *
 *   hostile-owner [--request N] MODE TYPE FILE [TYPE FILE]...
 *
 * With --request N the mode applies to the Nth request only (a compositor
 * that keeps a copy of the selection, as weston does, asks for it first, as
 * soon as the selection is set), and every other request is served whole at
 * once.
 *
 *   now             the whole text at once
 *   late:MS         the whole text, MS milliseconds after the request
 *   stall:MS        half of the text, then MS of silence, then the rest
 *   exit-half       the text up to the last line end before its half, then
 *                   the owner ends (its pipe and its connection close together)
 *   linger:MS       the whole text, then the pipe kept open MS more
 *   trickle:N:MS    N bytes every MS milliseconds
 *
 * To set the selection a client must have had input: the owner shows a small
 * window, takes the serial of the keyboard's arrival as the compositor gives
 * its new window the focus, sets the selection and closes the window again,
 * so the focus goes back where it was. It prints "owner" on stdout once the
 * selection is its own, serves every request in turn, and ends when another
 * program takes the clipboard, or after 120 s. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum Mode { Now, Late, Stall, ExitHalf, Linger, Trickle };

static enum Mode mode;
static int onlyRequest, requests; /* 0: the mode applies to every request */
static long modeMs;
static long trickleBytes;

#define MaxTypes 4
static const char* types[MaxTypes];
static char* texts[MaxTypes];
static size_t sizes[MaxTypes];
static int typeCount;

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wmBase;
static struct wl_seat* seat;
static struct wl_data_device_manager* manager;
static struct wl_surface* surface;
static struct xdg_surface* xdgSurface;
static struct xdg_toplevel* toplevel;
static struct wl_buffer* buffer;
static uint32_t enterSerial;
static int entered, ended;

static void die(const char* what)
{
    fprintf(stderr, "hostile-owner: %s\n", what);
    exit(2);
}

static void sleepMs(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static char* readFile(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        die("cannot read a text file");
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* bytes = malloc((size_t)n + 1);
    if (!bytes || fread(bytes, 1, (size_t)n, f) != (size_t)n)
        die("cannot read a text file");
    fclose(f);
    *size = (size_t)n;
    return bytes;
}

/* Blocking writes: the owner serves one request at a time. A reader that
 * goes away ends its request only. */
static int writeAll(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= (size_t)w;
    }
    return 0;
}

static void serve(const char* text, size_t size, int fd)
{
    const size_t half = size / 2;
    switch (mode) {
    case Now:
        writeAll(fd, text, size);
        break;
    case Late:
        sleepMs(modeMs);
        writeAll(fd, text, size);
        break;
    case Stall:
        if (writeAll(fd, text, half) == 0) {
            sleepMs(modeMs);
            writeAll(fd, text + half, size - half);
        }
        break;
    case ExitHalf: {
        size_t cut = half;
        while (cut > 0 && text[cut - 1] != '\n')
            --cut;
        writeAll(fd, text, cut);
        _exit(0);
    }
    case Linger:
        writeAll(fd, text, size);
        sleepMs(modeMs);
        break;
    case Trickle:
        for (size_t at = 0; at < size; at += (size_t)trickleBytes) {
            const size_t n = size - at < (size_t)trickleBytes ? size - at : (size_t)trickleBytes;
            if (writeAll(fd, text + at, n) != 0)
                break;
            if (at + n < size)
                sleepMs(modeMs);
        }
        break;
    }
    close(fd);
}

static void onTarget(void* data, struct wl_data_source* source, const char* type)
{
    (void)data, (void)source, (void)type;
}

static void onSend(void* data, struct wl_data_source* source, const char* type, int32_t fd)
{
    (void)data, (void)source;
    for (int i = 0; i < typeCount; ++i) {
        if (strcmp(types[i], type) == 0) {
            ++requests;
            if (onlyRequest != 0 && requests != onlyRequest) {
                writeAll(fd, texts[i], sizes[i]);
                close(fd);
            } else {
                serve(texts[i], sizes[i], fd);
            }
            return;
        }
    }
    close(fd);
}

static void onCancelled(void* data, struct wl_data_source* source)
{
    (void)data, (void)source;
    ended = 1;
}

static void onDndDropPerformed(void* data, struct wl_data_source* source) { (void)data, (void)source; }
static void onDndFinished(void* data, struct wl_data_source* source) { (void)data, (void)source; }
static void onAction(void* data, struct wl_data_source* source, uint32_t action)
{
    (void)data, (void)source, (void)action;
}

static const struct wl_data_source_listener sourceListener = {onTarget,           onSend,        onCancelled,
                                                              onDndDropPerformed, onDndFinished, onAction};

static void onKeymap(void* d, struct wl_keyboard* k, uint32_t f, int32_t fd, uint32_t s)
{
    (void)d, (void)k, (void)f, (void)s;
    close(fd);
}
static void onEnter(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s, struct wl_array* keys)
{
    (void)d, (void)k, (void)s, (void)keys;
    enterSerial = serial;
    entered = 1;
}
static void onLeave(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s)
{
    (void)d, (void)k, (void)serial, (void)s;
}
static void onKey(void* d, struct wl_keyboard* k, uint32_t a, uint32_t b, uint32_t c, uint32_t e)
{
    (void)d, (void)k, (void)a, (void)b, (void)c, (void)e;
}
static void onModifiers(void* d, struct wl_keyboard* k, uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint32_t g)
{
    (void)d, (void)k, (void)a, (void)b, (void)c, (void)e, (void)g;
}
static void onRepeat(void* d, struct wl_keyboard* k, int32_t a, int32_t b) { (void)d, (void)k, (void)a, (void)b; }

static const struct wl_keyboard_listener keyboardListener = {onKeymap, onEnter,     onLeave,
                                                             onKey,    onModifiers, onRepeat};

static void onPing(void* d, struct xdg_wm_base* base, uint32_t serial)
{
    (void)d;
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wmBaseListener = {onPing};

static void onConfigure(void* d, struct xdg_surface* s, uint32_t serial)
{
    (void)d;
    xdg_surface_ack_configure(s, serial);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
}
static const struct xdg_surface_listener xdgSurfaceListener = {onConfigure};

static void onToplevelConfigure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* s)
{
    (void)d, (void)t, (void)w, (void)h, (void)s;
}
static void onToplevelClose(void* d, struct xdg_toplevel* t) { (void)d, (void)t; }
static void onBounds(void* d, struct xdg_toplevel* t, int32_t w, int32_t h) { (void)d, (void)t, (void)w, (void)h; }
static void onCapabilities(void* d, struct xdg_toplevel* t, struct wl_array* c) { (void)d, (void)t, (void)c; }
static const struct xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose, onBounds,
                                                              onCapabilities};

static void onGlobal(void* d, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)d, (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wmBase = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    else if (strcmp(interface, wl_data_device_manager_interface.name) == 0)
        manager = wl_registry_bind(r, name, &wl_data_device_manager_interface, 3);
}
static void onGlobalRemove(void* d, struct wl_registry* r, uint32_t name) { (void)d, (void)r, (void)name; }
static const struct wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

static struct wl_buffer* smallBuffer(void)
{
    const int side = 16, stride = side * 4, size = stride * side;
    const int fd = memfd_create("hostile-owner", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        die("no shared memory");
    void* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        die("no shared memory");
    memset(pixels, 0x80, (size_t)size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

static void parseMode(const char* arg)
{
    if (strcmp(arg, "now") == 0)
        mode = Now;
    else if (strncmp(arg, "late:", 5) == 0)
        mode = Late, modeMs = atol(arg + 5);
    else if (strncmp(arg, "stall:", 6) == 0)
        mode = Stall, modeMs = atol(arg + 6);
    else if (strcmp(arg, "exit-half") == 0)
        mode = ExitHalf;
    else if (strncmp(arg, "linger:", 7) == 0)
        mode = Linger, modeMs = atol(arg + 7);
    else if (strncmp(arg, "trickle:", 8) == 0 && sscanf(arg + 8, "%ld:%ld", &trickleBytes, &modeMs) == 2
             && trickleBytes > 0)
        mode = Trickle;
    else
        die("unknown mode");
}

int main(int argc, char** argv)
{
    if (argc > 2 && strcmp(argv[1], "--request") == 0) {
        onlyRequest = atoi(argv[2]);
        argc -= 2, argv += 2;
    }
    if (argc < 4 || (argc - 2) % 2 != 0 || (argc - 2) / 2 > MaxTypes)
        die("usage: hostile-owner [--request N] MODE TYPE FILE [TYPE FILE]...");
    parseMode(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        types[typeCount] = argv[i];
        texts[typeCount] = readFile(argv[i + 1], &sizes[typeCount]);
        ++typeCount;
    }
    signal(SIGPIPE, SIG_IGN);
    alarm(120);

    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        die("no Wayland display");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wmBase || !seat || !manager)
        die("the compositor lacks a global this owner needs");
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, NULL);
    struct wl_keyboard* keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &keyboardListener, NULL);

    buffer = smallBuffer();
    surface = wl_compositor_create_surface(compositor);
    xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &xdgSurfaceListener, NULL);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, NULL);
    xdg_toplevel_set_title(toplevel, "hostile-owner");
    wl_surface_commit(surface);
    while (!entered)
        if (wl_display_dispatch(display) < 0)
            die("the compositor went away");

    struct wl_data_device* device = wl_data_device_manager_get_data_device(manager, seat);
    struct wl_data_source* source = wl_data_device_manager_create_data_source(manager);
    wl_data_source_add_listener(source, &sourceListener, NULL);
    for (int i = 0; i < typeCount; ++i)
        wl_data_source_offer(source, types[i]);
    wl_data_device_set_selection(device, source, enterSerial);
    /* The window goes: the focus returns to the window that had it. */
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(xdgSurface);
    wl_surface_destroy(surface);
    wl_display_roundtrip(display);
    printf("owner\n");
    fflush(stdout);

    while (!ended)
        if (wl_display_dispatch(display) < 0)
            break;
    wl_display_disconnect(display);
    return 0;
}
