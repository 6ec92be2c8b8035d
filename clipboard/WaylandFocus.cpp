// SPDX-License-Identifier: MIT
#include "clipboard/WaylandFocus.h"

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Glyphmill::Wayland {
namespace {

using State = FocusWindow::State;

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (globals->compositor == nullptr && std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (globals->shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (globals->wmBase == nullptr && std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        globals->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {OnPing};

void OnConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto* state = static_cast<State*>(data);
    xdg_surface_ack_configure(surface, serial);
    wl_surface_attach(state->surface, state->buffer, 0, 0);
    wl_surface_commit(state->surface);
}
const xdg_surface_listener SurfaceListener = {OnConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnClose(void*, xdg_toplevel*) {}
void OnBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnClose, OnBounds, OnCapabilities};

void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void OnEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
{
    auto* state = static_cast<State*>(data);
    state->focused = surface == state->surface;
}
void OnLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) { static_cast<State*>(data)->focused = false; }
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

// One opaque pixel: a window must have content to be shown.
wl_buffer* OnePixel(wl_shm* shm)
{
    constexpr int size = 4;
    const int fd = memfd_create("glyphmill-focus", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, size) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
        buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, size, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

} // namespace

FocusWindow::FocusWindow(PrivateQueue& queue)
    : queue_(queue)
{
    if (!queue_.ready() || queue_.ownSeat() == nullptr)
        return;
    wl_registry* registry = wl_display_get_registry(queue_.queued());
    Globals globals;
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    constexpr std::chrono::seconds answer{10};
    queue_.sync(answer);
    wl_registry_destroy(registry);
    compositor_ = globals.compositor;
    shm_ = globals.shm;
    state_.wmBase = globals.wmBase;
    if (compositor_ == nullptr || shm_ == nullptr || state_.wmBase == nullptr)
        return;
    xdg_wm_base_add_listener(state_.wmBase, &WmBaseListener, nullptr);
    state_.buffer = OnePixel(shm_);
    if (state_.buffer == nullptr)
        return;
    keyboard_ = wl_seat_get_keyboard(queue_.ownSeat());
    wl_keyboard_add_listener(keyboard_, &KeyboardListener, &state_);
    state_.surface = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(state_.wmBase, state_.surface);
    xdg_surface_add_listener(xdgSurface_, &SurfaceListener, &state_);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &ToplevelListener, nullptr);
    wl_surface_commit(state_.surface);
}

FocusWindow::~FocusWindow()
{
    if (toplevel_ != nullptr)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_ != nullptr)
        xdg_surface_destroy(xdgSurface_);
    if (state_.surface != nullptr)
        wl_surface_destroy(state_.surface);
    if (state_.buffer != nullptr)
        wl_buffer_destroy(state_.buffer);
    if (keyboard_ != nullptr)
        wl_keyboard_release(keyboard_);
    if (state_.wmBase != nullptr)
        xdg_wm_base_destroy(state_.wmBase);
    if (shm_ != nullptr)
        wl_shm_destroy(shm_);
    if (compositor_ != nullptr)
        wl_compositor_destroy(compositor_);
    wl_display_flush(queue_.display());
}

bool FocusWindow::waitForFocus(std::chrono::milliseconds limit, const Selection::CancelToken* cancel)
{
    using Clock = std::chrono::steady_clock;
    if (toplevel_ == nullptr)
        return false;
    constexpr std::chrono::milliseconds glance{100};
    const Clock::time_point deadline = Clock::now() + limit;
    while (!state_.focused) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || (cancel != nullptr && cancel->cancelled()) || !queue_.pump(std::min(left, glance)))
            return false;
    }
    return true;
}

} // namespace Glyphmill::Wayland
