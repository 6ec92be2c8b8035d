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

QString FailureText(X11::ReadFailure why)
{
    switch (why) {
    case X11::ReadFailure::NoDisplay: return Utf8(Texts::ReadNoDisplay);
    case X11::ReadFailure::NoAnswer: return Utf8(Texts::ReadNoAnswer);
    case X11::ReadFailure::Refused: return Utf8(Texts::ReadRefused);
    case X11::ReadFailure::OwnerGone: return Utf8(Texts::ReadOwnerGone);
    case X11::ReadFailure::TooBig: return Utf8(Texts::ReadTooBig);
    case X11::ReadFailure::Undecodable: return Utf8(Texts::ReadUndecodable);
    case X11::ReadFailure::None: break;
    }
    return QString();
}

// The X11 clipboard, read over a connection of our own. When this program
// owns the clipboard, its text is read from the toolkit without a round
// trip through the server (which this thread would have to answer itself).
Taken TakeX11()
{
    std::optional<BusyCursor> busy;
    X11::ReadOptions options;
    options.waiting = [&busy] { busy.emplace(BusyCursor::Always); };
    X11::ReadResult r = X11::ReadClipboardText(qEnvironmentVariable("DISPLAY").toStdString(), options);
    Taken taken;
    switch (r.status) {
    case X11::ReadStatus::Text:
        taken.status = Taken::Status::Text;
        taken.utf8 = WithoutTerminator(std::move(r.utf8));
        break;
    case X11::ReadStatus::NoText:
        taken.status = Taken::Status::NoText;
        break;
    case X11::ReadStatus::Failed:
        taken.status = Taken::Status::Failed;
        taken.failure = FailureText(r.failure);
        break;
    }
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
            taken.status = Taken::Status::Text;
            taken.utf8 = WithoutTerminator(data->data(format).toStdString());
            return taken;
        }
    }
    if (data->hasText()) {
        taken.status = Taken::Status::Text;
        taken.utf8 = EncodeUtf8(data->text()).toStdString();
    }
    return taken;
}

} // namespace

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
