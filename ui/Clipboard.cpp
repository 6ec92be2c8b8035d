#include "ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Glyphmill::Clipboard {

bool OffersText()
{
    // Offscreen and some X11 states give no mime data at all after a clear.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasText();
}

QString Text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void SetText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty())
        clipboard->clear(QClipboard::Clipboard);
    else
        clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace Glyphmill::Clipboard
