// SPDX-License-Identifier: MIT
// The Wayland clipboard and primary selection for a program with no
// window, through a data-control protocol (ext-data-control-v1, or the
// wlroots one before it: sway, KDE Plasma and others offer one; GNOME's
// mutter and weston do not). Each call makes a connection of its own to
// the compositor that WAYLAND_DISPLAY names. wayland-client only, no Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "clipboard/Read.h"

namespace Glyphmill::Selection {

// Reads the text of an offer with the forms it lists, best first, through
// readForm (which appends one form's bytes, or says why it could not):
// a form that cannot be decoded, or a UTF-8 form whose bytes are not valid
// UTF-8, gives way to the next; where no form is valid, the best UTF-8 one
// comes as it is. options.whole holds for all the forms together. The
// first failed transfer ends the read.
using ReadForm = std::function<ReadFailure(const std::string& form, const ReadOptions& options, std::string& bytes,
                                           std::string& detail)>;
ReadResult ReadBestTextForm(const std::vector<std::string>& offered, const ReadOptions& options,
                            const ReadForm& readForm);

} // namespace Glyphmill::Selection

namespace Glyphmill::Selection::DataControl {

enum class Which { Clipboard, Primary };

struct Read {
    // Whether the compositor offers data control; where it does not (or
    // cannot be reached), result says nothing and the caller reads another way.
    bool offered = false;
    ReadResult result;
};

// Reads the text of the selection with ReadBestTextForm, through the pipe
// with the limits of options. A new selection, or the seat's device going away,
// during the transfer or in a round trip after its end is OwnerGone.
Read ReadText(Which which, const ReadOptions& options);

// The MIME types a text set here is offered in: its bytes are UTF-8 in each.
const std::vector<std::string>& TextTypes();

// Sets the selection to utf8 and serves it until another client takes the
// selection over (the source is cancelled). ready, when not -1, gets '1'
// once the selection is set, '0' when it could not be, and is then closed.
// A reader that takes nothing for `silence` is dropped; writes never block.
// Returns 0 once the source is cancelled, 4 when the selection could not be
// set or the compositor went away. Where no data control is offered it
// returns 4 at once and error says why.
struct Serving {
    int readyFd = -1;
    std::chrono::milliseconds silence{10000};
};
int ServeText(const std::string& utf8, Which which, const Serving& serving, std::string& error);

// Whether the compositor offers data control, so that ServeText can be used.
bool Offered();

} // namespace Glyphmill::Selection::DataControl
