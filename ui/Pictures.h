// The program's pictures, drawn as XPM files in ui/pictures/.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace Glyphmill::Pictures {

// The program's icon, 32 × 32 in 16 colours, with its scalable form.
QIcon ProgramIcon();
// The help button's glyph: a red question mark on a yellow disc, and the
// same in grey for the disabled state.
QIcon HelpGlyph();
// The About box's picture, 47 × 58.
QPixmap AboutPicture();

} // namespace Glyphmill::Pictures
