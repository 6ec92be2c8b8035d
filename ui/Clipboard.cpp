// SPDX-License-Identifier: MIT
#include "ui/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "boundary/Utf8Text.h"
#include "clipboard/TextForms.h"
#include "clipboard/WaylandSelection.h"
#include "clipboard/WaylandSource.h"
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

// Under Wayland the clipboard is read and served by objects of our own on
// the toolkit's connection, each on a private event queue: the toolkit
// reads a transfer in the window's thread with a fixed limit on each wait
// and writes our text in one blocking write there.
struct WaylandClipboard {
    Wayland::SelectionReader reader;
    Wayland::SelectionSource source;

    WaylandClipboard(wl_display* display, wl_seat* seat) : reader(display, seat), source(display, seat, reader.device())
    {
    }
};

std::unique_ptr<WaylandClipboard>& WaylandState()
{
    static std::unique_ptr<WaylandClipboard> state;
    return state;
}

void* NativeResource(const char* name)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native != nullptr ? native->nativeResourceForIntegration(name) : nullptr;
}

// Ours under Wayland, made the first time it is asked for; null elsewhere.
WaylandClipboard* OurWayland()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    std::unique_ptr<WaylandClipboard>& state = WaylandState();
    if (!state) {
        auto* display = static_cast<wl_display*>(NativeResource("wl_display"));
        auto* seat = static_cast<wl_seat*>(NativeResource("wl_seat"));
        if (display == nullptr || seat == nullptr)
            return nullptr;
        state = std::make_unique<WaylandClipboard>(display, seat);
        // Gone before the toolkit closes the connection they use.
        qAddPostRoutine([] { WaylandState().reset(); });
    }
    return state.get();
}

// The serial of the last key or click the compositor sent us, which a
// request to set the selection must carry.
std::uint32_t LastInputSerial() { return std::uint32_t(quintptr(NativeResource("serial"))); }

// Elsewhere (the offscreen platform of the tests), and when the toolkit
// holds the clipboard itself (the field's own copy), the toolkit's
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

// The Wayland clipboard through our own reader. Our own text, while the
// clipboard is ours, is taken without a round trip through the compositor.
Taken TakeWayland(WaylandClipboard& wayland)
{
    if (const std::shared_ptr<const std::string> own = wayland.source.owned()) {
        Taken taken;
        taken.status = Selection::ReadStatus::Text;
        taken.utf8 = *own;
        return taken;
    }
    // The toolkit serves what it holds from this very thread: it would
    // never answer a read made here.
    if (QGuiApplication::clipboard()->ownsClipboard())
        return TakeFromToolkit();
    return TakeWith([&wayland](const Selection::ReadOptions& options) { return wayland.reader.read(options); });
}

} // namespace

void Start()
{
    OurWayland();
}

QString FailureText(const Taken& taken)
{
    switch (taken.failure) {
    case Selection::ReadFailure::NoDisplay:
        return Utf8(QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? Texts::ReadNoCompositor
                                                                                           : Texts::ReadNoDisplay);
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
    if (WaylandClipboard* wayland = OurWayland(); wayland != nullptr && wayland->reader.ready())
        return TakeWayland(*wayland);
    return TakeFromToolkit();
}

void SetUtf8(QByteArray utf8)
{
    if (WaylandClipboard* wayland = OurWayland(); wayland != nullptr && wayland->source.ready()) {
        std::vector<std::string> types;
        for (const QString& format : Utf8MimeData::Formats())
            types.push_back(format.toStdString());
        if (utf8.isEmpty())
            wayland->source.clear(LastInputSerial());
        else
            wayland->source.offer(std::make_shared<const std::string>(utf8.toStdString()), std::move(types),
                                  LastInputSerial());
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (utf8.isEmpty())
        clipboard->clear(QClipboard::Clipboard);
    else
        clipboard->setMimeData(new Utf8MimeData(std::move(utf8)), QClipboard::Clipboard);
}

} // namespace Glyphmill::Clipboard
