// SPDX-License-Identifier: MIT
// A clipboard owner that serves its text badly on purpose, for
// glyphmill-recode's tests: through wlr data control where the compositor
// offers it, else as an ordinary client, with a small window of its own
// that takes the keyboard (the serial of its focus sets the selection):
//   slow-owner late SECONDS FILE    the whole text after SECONDS
//   slow-owner half FILE            half the text, then the owner exits
//   slow-owner trickle FILE         a line of the text a second, no end in sight
// With -n N first, the first N requests get the whole text at once: GNOME's
// mutter reads every new selection itself, as its clipboard manager, to
// keep the text once its owner is gone.
// It says "owned" on standard output once the clipboard is its own, and
// ends when another client takes it.
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"
#include "xdg-shell-client-protocol.h"

// Reads the whole file into memory, takes the selection on the first seat announced and then lives
// in the dispatch loop, where a request for the text reaches serve() through the listener of the
// protocol in use. One registry roundtrip fills these globals, and main() picks its path by which
// of them are set: data control sets the selection at once, while the window path waits until
// key_enter() has a serial. Both source listeners end in serve() and in the cancelled flag, so the
// modes behave alike on either path. serve() runs on the one thread and blocks it, so no other
// event is handled while a reader is kept waiting.
static struct zwlr_data_control_manager_v1* manager;
static struct wl_seat* seat;
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct wl_data_device_manager* data_manager;
static struct wl_data_device* data_device;
static struct wl_data_source* data_source;
static struct wl_surface* surface;
static int owned;
static const char* mode;
static int delay;
static char* text;
static size_t size;
static int cancelled;
// Requests still to be answered at once. serve() counts it down, so after -n 1 the first request
// gets the whole text and the second one the chosen mode.
static int whole_first;

static void put(int fd, const char* bytes, size_t n)
{
    // write() may take fewer bytes than it was given, so the loop goes on from where the last call
    // ended. On an error, such as a reader that has closed its end, the rest is dropped and the
    // caller is not told.
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w <= 0)
            return;
        bytes += w;
        n -= (size_t)w;
    }
}

static void serve(int fd)
{
    if (whole_first > 0) {
        --whole_first;
        put(fd, text, size);
    } else if (strcmp(mode, "late") == 0) {
        // The sleep holds up the dispatch loop too, so a cancellation that comes meanwhile is seen
        // only after the text has been written.
        sleep((unsigned)delay);
        put(fd, text, size);
    } else if (strcmp(mode, "half") == 0) {
        // Half the text, ending at a line's end, then gone as a crash goes.
        size_t half = size / 2;
        // A text of 8 bytes with line ends at 2 and 7 starts with half at 4 and steps back to 3,
        // just after the first line end. Without a line end in the first half it comes down to 0
        // and nothing is written.
        while (half > 0 && text[half - 1] != '\n')
            --half;
        put(fd, text, half);
        // No exit handlers run and no buffers are flushed. The kernel closes the pipe and the
        // Wayland socket, so the reader meets an end of file after the half.
        _exit(0);
    } else {
        // The offset wraps round at size, so the text starts again after its last byte. Writing
        // byte by byte, without a buffer, lets each line reach the reader before the second's
        // pause that follows it.
        for (size_t at = 0;; at = (at + 1) % size) {
            put(fd, text + at, 1);
            if (text[at] == '\n')
                sleep(1);
        }
    }
    // The reader knows the text is complete by the end of file, which comes only once this
    // descriptor is closed.
    close(fd);
}

static void send_text(void* data, struct zwlr_data_control_source_v1* source, const char* type, int32_t fd)
{
    (void)data, (void)source, (void)type;
    serve(fd);
}

static void cancel(void* data, struct zwlr_data_control_source_v1* source)
{
    (void)data, (void)source;
    // Only a flag is set here: the loop in main() tests it when the dispatch that delivered the
    // event has returned.
    cancelled = 1;
}

static const struct zwlr_data_control_source_v1_listener source_listener = {send_text, cancel};

static void core_target(void* data, struct wl_data_source* source, const char* type)
{
    (void)data, (void)source, (void)type;
}

static void core_send(void* data, struct wl_data_source* source, const char* type, int32_t fd)
{
    (void)data, (void)source, (void)type;
    serve(fd);
}

static void core_cancelled(void* data, struct wl_data_source* source)
{
    (void)data, (void)source;
    cancelled = 1;
}

// The three empty entries stand for the drag-and-drop events that version 3 of the interface
// added. global() binds the manager at version 1, so they do not arrive.
static const struct wl_data_source_listener core_source_listener = {core_target, core_send, core_cancelled, NULL, NULL,
                                                                    NULL};

// The keyboard's focus gives the serial that sets the selection.
static void key_map(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size)
{
    (void)data, (void)keyboard, (void)format, (void)size;
    // The event hands its descriptor over to the client. The key map is of no use here, but the
    // descriptor would leak if left open.
    close(fd);
}

static void key_enter(void* data, struct wl_keyboard* keyboard, uint32_t serial, struct wl_surface* where,
                      struct wl_array* keys)
{
    (void)data, (void)keyboard, (void)where, (void)keys;
    // The focus may come and go more than once, while the selection is to be set a single time.
    if (owned)
        return;
    data_source = wl_data_device_manager_create_data_source(data_manager);
    wl_data_source_add_listener(data_source, &core_source_listener, NULL);
    wl_data_source_offer(data_source, "text/plain;charset=utf-8");
    // An ordinary client has to show the serial of an input event to set the selection, which is
    // why the window and its focus are needed at all. The type is offered before this, as a
    // source's types must be known when it becomes the selection.
    wl_data_device_set_selection(data_device, data_source, serial);
    owned = 1;
}

static void key_leave(void* data, struct wl_keyboard* keyboard, uint32_t serial, struct wl_surface* where)
{
    (void)data, (void)keyboard, (void)serial, (void)where;
}

static void key_key(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time, uint32_t key,
                    uint32_t state)
{
    (void)data, (void)keyboard, (void)serial, (void)time, (void)key, (void)state;
}

static void key_modifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group)
{
    (void)data, (void)keyboard, (void)serial, (void)depressed, (void)latched, (void)locked, (void)group;
}

static const struct wl_keyboard_listener keyboard_listener = {key_map, key_enter, key_leave, key_key, key_modifiers,
                                                              NULL};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial)
{
    (void)data;
    // A compositor may take a client that leaves its pings unanswered for a hung one.
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

// A window of 16 by 16 white pixels, shown once the compositor has
// configured it.
static void configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial)
{
    (void)data;
    // The configure event has to be acknowledged before the commit that answers it, and no buffer
    // may be attached before the first one has come.
    xdg_surface_ack_configure(xdg_surface, serial);
    // Four bytes a pixel give a stride of 64 bytes and a buffer of 1024.
    const int side = 16, stride = side * 4, bytes = stride * side;
    int fd = memfd_create("slow-owner", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0)
        return;
    void* pixels = mmap(NULL, (size_t)bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        // Every colour byte at its highest is white, and the format ignores the fourth byte. Where
        // the mapping fails the window is still shown, in black, as a fresh memfd reads as zeros.
        memset(pixels, 0xff, (size_t)bytes);
        munmap(pixels, (size_t)bytes);
    }
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was queued, so both can go before the compositor has seen them.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
}

static const struct xdg_surface_listener xdg_surface_listener = {configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states)
{
    (void)data, (void)toplevel, (void)width, (void)height, (void)states;
}

static void toplevel_close(void* data, struct xdg_toplevel* toplevel)
{
    (void)data, (void)toplevel;
}

// The empty entries are for events of later versions of xdg-shell, which a base bound at version 1
// does not send.
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, NULL, NULL};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data, (void)version;
    // Each interface is bound at version 1, whatever the compositor offers, and the listener
    // tables count on that. Of several seats the first one announced is kept.
    if (strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, wl_data_device_manager_interface.name) == 0)
        data_manager = wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv)
{
    if (argc > 2 && strcmp(argv[1], "-n") == 0) {
        whole_first = atoi(argv[2]);
        // Dropping two arguments lets the rest be read as if -n had not been given: with -n 1 late
        // 3 FILE, argc goes from 6 to 4 and argv[1] is then late.
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || (strcmp(argv[1], "late") == 0 && argc < 4)) {
        fprintf(stderr, "usage: slow-owner [-n N] late SECONDS FILE | half FILE | trickle FILE\n");
        return 2;
    }
    mode = argv[1];
    if (strcmp(mode, "late") == 0)
        delay = atoi(argv[2]);
    FILE* file = fopen(argv[argc - 1], "rb");
    if (file == NULL || fseek(file, 0, SEEK_END) != 0) {
        perror(argv[argc - 1]);
        return 2;
    }
    size = (size_t)ftell(file);
    rewind(file);
    text = malloc(size + 1);
    // An empty file is refused as well: the trickle takes its offset modulo size, which must not
    // be zero.
    if (text == NULL || fread(text, 1, size, file) != size || size == 0) {
        fprintf(stderr, "cannot read %s\n", argv[argc - 1]);
        return 2;
    }
    fclose(file);
    // Without this a reader that gives up early would kill the process. Now write() fails instead
    // and put() returns.
    signal(SIGPIPE, SIG_IGN);

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The registry's events come before the answer to the roundtrip, so the globals are set, or
    // known to be absent, once it returns.
    wl_display_roundtrip(display);
    if (seat == NULL) {
        fprintf(stderr, "the compositor offers no seat\n");
        return 1;
    }
    if (manager != NULL) {
        struct zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
        struct zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
        zwlr_data_control_source_v1_add_listener(source, &source_listener, NULL);
        zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
        zwlr_data_control_device_v1_set_selection(device, source);
        // The compositor has handled the selection request when this returns, so "owned" is not
        // printed too early.
        wl_display_roundtrip(display);
    } else if (compositor != NULL && shm != NULL && wm_base != NULL && data_manager != NULL) {
        data_device = wl_data_device_manager_get_data_device(data_manager, seat);
        wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &keyboard_listener, NULL);
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
        surface = wl_compositor_create_surface(compositor);
        struct xdg_surface* xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
        xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
        struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg_surface);
        xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
        xdg_toplevel_set_title(toplevel, "slow-owner");
        // A first commit without a buffer asks the compositor for the configure event, and
        // configure() then draws the window.
        wl_surface_commit(surface);
        // key_enter() ends this wait. It also ends when the connection fails.
        while (!owned && wl_display_dispatch(display) >= 0) {
        }
        wl_display_roundtrip(display);
    } else {
        fprintf(stderr, "the compositor offers neither wlr data control nor a data device with windows\n");
        return 1;
    }
    printf("owned\n");
    // Standard output into a pipe is buffered in full, so without the flush a test waiting for the
    // word would not see it while the owner runs.
    fflush(stdout);
    while (!cancelled && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
