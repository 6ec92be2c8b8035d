// SPDX-License-Identifier: MIT
#include "ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>
#include <utility>

#include "boundary/Utf8Text.h"
#include "clipboard/X11Selection.h"
#include "ui/BusyCursor.h"
#include "ui/Texts.h"

namespace Glyphmill::Clipboard {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// A text on the X clipboard may end with one NUL that terminates it, as C
// strings and Windows clipboard texts do; every other NUL is text.
std::string WithoutTerminator(std::string bytes)
{
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return bytes;
}

// The X11 clipboard, read over a connection of our own. When this program
// owns the clipboard, its text is read from the toolkit without a round
// trip through the server (which this thread would have to answer itself).
Taken TakeX11()
{
    std::optional<BusyCursor> busy;
    X11::ReadOptions options;
    options.waiting = [&busy] { busy.emplace(BusyCursor::Always); };
    Taken taken = X11::ReadClipboardText(qEnvironmentVariable("DISPLAY").toStdString(), options);
    if (taken.status == Selection::ReadStatus::Text)
        taken.utf8 = WithoutTerminator(std::move(taken.utf8));
    return taken;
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
            taken.utf8 = WithoutTerminator(data->data(format).toStdString());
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
