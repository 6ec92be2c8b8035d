// SPDX-License-Identifier: MIT
// A clipboard owner through wlr data control that serves its text badly on
// purpose, for glyphmill-recode's tests:
//   slow-owner late SECONDS FILE    the whole text after SECONDS
//   slow-owner half FILE            half the text, then the owner exits
//   slow-owner trickle FILE         a line of the text a second, no end in sight
// It says "owned" on standard output once the clipboard is its own, and
// ends when another client takes it.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"

static struct zwlr_data_control_manager_v1* manager;
static struct wl_seat* seat;
static const char* mode;
static int delay;
static char* text;
static size_t size;
static int cancelled;

static void put(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w <= 0)
            return;
        bytes += w;
        n -= (size_t)w;
    }
}

static void send_text(void* data, struct zwlr_data_control_source_v1* source, const char* type, int32_t fd)
{
    (void)data, (void)source, (void)type;
    if (strcmp(mode, "late") == 0) {
        sleep((unsigned)delay);
        put(fd, text, size);
    } else if (strcmp(mode, "half") == 0) {
        // Half the text, ending at a line's end, then gone as a crash goes.
        size_t half = size / 2;
        while (half > 0 && text[half - 1] != '\n')
            --half;
        put(fd, text, half);
        _exit(0);
    } else {
        for (size_t at = 0;; at = (at + 1) % size) {
            put(fd, text + at, 1);
            if (text[at] == '\n')
                sleep(1);
        }
    }
    close(fd);
}

static void cancel(void* data, struct zwlr_data_control_source_v1* source)
{
    (void)data, (void)source;
    cancelled = 1;
}

static const struct zwlr_data_control_source_v1_listener source_listener = {send_text, cancel};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data, (void)version;
    if (strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[1], "late") == 0 && argc < 4)) {
        fprintf(stderr, "usage: slow-owner late SECONDS FILE | half FILE | trickle FILE\n");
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
    if (text == NULL || fread(text, 1, size, file) != size || size == 0) {
        fprintf(stderr, "cannot read %s\n", argv[argc - 1]);
        return 2;
    }
    fclose(file);
    signal(SIGPIPE, SIG_IGN);

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (manager == NULL || seat == NULL) {
        fprintf(stderr, "the compositor offers no wlr data control\n");
        return 1;
    }
    struct zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    struct zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &source_listener, NULL);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    printf("owned\n");
    fflush(stdout);
    while (!cancelled && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
