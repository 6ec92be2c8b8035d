// SPDX-License-Identifier: MIT
// The program's pictures, drawn from the SVG files in ui/pictures/ at the
// size and device pixel ratio they are shown at, so they stay sharp on a
// scaled screen.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace Glyphmill::Pictures {

// The program's icon: the 32 × 32 picture in 16 colours at its own size,
// drawn from its scalable form at every other size.
QIcon ProgramIcon();
// The help button's glyph: a red question mark on a yellow disc, and the
// same in grey for the disabled state.
QIcon HelpGlyph();
// The About box's picture, 47 × 58 device-independent pixels: the program's
// figure in a meadow, drawn for the given device pixel ratio.
QPixmap AboutPicture(qreal devicePixelRatio = 1.0);

} // namespace Glyphmill::Pictures
