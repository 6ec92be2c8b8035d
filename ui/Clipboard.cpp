// SPDX-License-Identifier: MIT
#include "ui/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <utility>

#include "boundary/Utf8Text.h"
#include "clipboard/TextForms.h"
#include "clipboard/X11Selection.h"
#include "ui/Texts.h"

namespace Glyphmill::Clipboard {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// The X11 clipboard, read over a connection of our own. When this program
// owns the clipboard, its text is read from the toolkit without a round
// trip through the server.
Taken TakeX11()
{
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    return TakeWith([display](const Selection::ReadOptions& options) { return X11::ReadClipboardText(display, options); });
}

// Elsewhere (Wayland, the offscreen platform of the tests) the toolkit's
// clipboard; a text offered only with a charset is text too.
Taken TakeFromToolkit()
{
    Taken taken;
    // Offscreen and some X11 states give no mime data at all after a clear.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr)
        return taken;
    // The UTF-8 bytes where they are offered, decoded as the X11 reader
    // does; the toolkit's own text() would drop a leading byte-order mark.
    for (const QString& format : data->formats()) {
        if (format.compare(QLatin1String("text/plain;charset=utf-8"), Qt::CaseInsensitive) == 0) {
            taken.status = Selection::ReadStatus::Text;
            taken.utf8 = data->data(format).toStdString();
            Selection::DropTerminator(taken.utf8);
            return taken;
        }
    }
    if (data->hasText()) {
        taken.status = Selection::ReadStatus::Text;
        taken.utf8 = EncodeUtf8(data->text()).toStdString();
    }
    return taken;
}

} // namespace

QString FailureText(const Taken& taken)
{
    switch (taken.failure) {
    case Selection::ReadFailure::NoDisplay: return Utf8(Texts::ReadNoDisplay);
    case Selection::ReadFailure::NoAnswer: return Utf8(Texts::ReadNoAnswer);
    case Selection::ReadFailure::Refused: return Utf8(Texts::ReadRefused);
    case Selection::ReadFailure::OwnerGone: return Utf8(Texts::ReadOwnerGone);
    case Selection::ReadFailure::TooBig: return Utf8(Texts::ReadTooBig);
    case Selection::ReadFailure::Undecodable: return Utf8(Texts::ReadUndecodable);
    case Selection::ReadFailure::Cancelled: return Utf8(Texts::ReadCancelled);
    case Selection::ReadFailure::TimedOut: return Utf8(Texts::ReadTimedOut);
    case Selection::ReadFailure::None: break;
    }
    return QString();
}

Taken TakeWith(const Reader& reader)
{
    TakeFrame frame(QApplication::activeWindow());
    return frame.run(reader);
}

bool CancelTake()
{
    TakeFrame* frame = TakeFrame::current();
    if (frame != nullptr)
        frame->cancel();
    return frame != nullptr;
}

Taken Take()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !QGuiApplication::clipboard()->ownsClipboard())
        return TakeX11();
    return TakeFromToolkit();
}

void SetUtf8(QByteArray utf8)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (utf8.isEmpty())
        clipboard->clear(QClipboard::Clipboard);
    else
        clipboard->setMimeData(new Utf8MimeData(std::move(utf8)), QClipboard::Clipboard);
}

} // namespace Glyphmill::Clipboard
