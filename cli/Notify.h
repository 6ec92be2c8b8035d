// SPDX-License-Identifier: MIT
// Desktop notifications for glyphmill-recode, sent to
// org.freedesktop.Notifications over the session bus, with no program
// started: the tool bound to a desktop key has no terminal to tell.
#pragma once

#include <cstdint>
#include <string>

namespace Glyphmill::Cli {

// The session bus to notify on: DBUS_SESSION_BUS_ADDRESS, or, where it is
// not set, the user's bus in XDG_RUNTIME_DIR ("unix:runtime=yes"). Empty
// where the address would have libdbus start a bus of its own
// ("autolaunch:"): the tool never starts one.
std::string SessionBusAddress();

// Shows body as a notification, in place of the one with id replaces (0
// for none), and returns its id; 0, quickly and silently, where no bus or
// no notification service answers.
std::uint32_t Notify(const std::string& body, std::uint32_t replaces);

} // namespace Glyphmill::Cli
