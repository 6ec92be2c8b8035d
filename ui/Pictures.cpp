#include "ui/Pictures.h"

#include <QString>

namespace Glyphmill::Pictures {

QIcon ProgramIcon()
{
    QIcon icon(QStringLiteral(":/pictures/glyphmill.xpm"));
    icon.addFile(QStringLiteral(":/pictures/glyphmill.svg"));
    return icon;
}

QIcon HelpGlyph()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/help.xpm"), QSize(16, 16), QIcon::Normal);
    icon.addFile(QStringLiteral(":/pictures/help-disabled.xpm"), QSize(16, 16), QIcon::Disabled);
    return icon;
}

QPixmap AboutPicture()
{
    return QPixmap(QStringLiteral(":/pictures/about.xpm"));
}

} // namespace Glyphmill::Pictures
