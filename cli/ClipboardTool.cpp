// SPDX-License-Identifier: MIT
#include "cli/ClipboardTool.h"

#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "boundary/Utf8Text.h"
#include "cli/Recode.h"
#include "clipboard/X11Selection.h"
#include "cli/Texts.h"
#include "ui/Texts.h"

namespace Glyphmill::Cli {
namespace {

// The text forms of the Wayland clipboard, preferred first; STRING is
// Latin-1, the others UTF-8.
constexpr std::array<const char*, 5> WaylandTextTypes = {
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING",
};

// How long a wl-clipboard program may take before the transfer counts as failed.
constexpr int WaylandTimeoutMs = 15000;
// How long the background X11 server may take to own the clipboard.
constexpr int ServerReadyMs = 15000;

bool OnWayland()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

// Runs program with args, feeding input to its standard input; the output
// is collected unless it may outlive the call (wl-copy forks a server that
// keeps standard output open).
struct Run {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunProgram(const QString& program, const QStringList& args, const QByteArray* input, bool collectOutput)
{
    Run run;
    QProcess process;
    if (!collectOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (input == nullptr)
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(WaylandTimeoutMs))
        return run;
    run.started = true;
    if (input != nullptr) {
        process.write(*input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(WaylandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (collectOutput) {
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
    }
    return run;
}

// Why the compositor that WAYLAND_DISPLAY names cannot be reached, empty
// when it can: wl-paste fails alike without a compositor and on an empty
// clipboard, and only the second holds no text. The socket is where
// libwayland looks: WAYLAND_DISPLAY itself when absolute, else in
// XDG_RUNTIME_DIR.
std::string UnreachableCompositor()
{
    const std::string display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (display.front() != '/' && (runtime == nullptr || *runtime != '/'))
        return "cannot reach the Wayland compositor '" + display + "': XDG_RUNTIME_DIR is not set";
    const std::string path = display.front() == '/' ? display : std::string(runtime) + "/" + display;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return "cannot reach the Wayland compositor '" + display + "': " + std::strerror(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    return reached ? std::string()
                   : "cannot reach the Wayland compositor '" + display + "': " + std::strerror(error);
}

std::string MissingWlClipboard()
{
    return "the Wayland clipboard needs wl-paste and wl-copy (package wl-clipboard)";
}

ClipboardText ReadWayland(Selection from)
{
    NeedCoreApplication();
    ClipboardText clip;
    if (std::string unreachable = UnreachableCompositor(); !unreachable.empty()) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = std::move(unreachable);
        return clip;
    }
    const QStringList selection = from == Selection::Primary ? QStringList{QStringLiteral("--primary")} : QStringList();
    const Run types = RunProgram(QStringLiteral("wl-paste"), selection + QStringList{QStringLiteral("--list-types")},
                                 nullptr, true);
    if (!types.started) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = MissingWlClipboard();
        return clip;
    }
    // wl-paste says so ("The compositor does not seem to support primary
    // selection") where the compositor offers no primary selection
    // (neither zwp_primary_selection_device_manager_v1 nor wlr data control
    // with it): there is no selected text to take, which is not an empty one.
    if (from == Selection::Primary && types.exitCode != 0 && types.err.contains("support primary selection")) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = "this Wayland compositor offers no primary selection";
        clip.notice = Texts::NoPrimarySelection;
        return clip;
    }
    // wl-paste fails on an empty clipboard ("Nothing is copied").
    const QStringList offered = types.exitCode == 0
            ? QString::fromUtf8(types.out).split(u'\n', Qt::SkipEmptyParts)
            : QStringList();
    const char* chosen = nullptr;
    for (const char* type : WaylandTextTypes) {
        if (offered.contains(QLatin1String(type))) {
            chosen = type;
            break;
        }
    }
    if (chosen == nullptr)
        return clip;

    const Run text = RunProgram(QStringLiteral("wl-paste"),
                                selection + QStringList{QStringLiteral("--no-newline"), QStringLiteral("--type"),
                                                        QLatin1String(chosen)},
                                nullptr, true);
    if (text.exitCode != 0) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = "wl-paste could not read the text: " + text.err.trimmed().toStdString();
        return clip;
    }
    clip.status = ClipboardText::Status::Text;
    clip.utf8 = std::strcmp(chosen, "STRING") == 0 ? QString::fromLatin1(text.out).toUtf8().toStdString()
                                                  : text.out.toStdString();
    return clip;
}

std::string SetWayland(const std::string& utf8)
{
    NeedCoreApplication();
    const QByteArray input(utf8.data(), qsizetype(utf8.size()));
    const Run copy = RunProgram(QStringLiteral("wl-copy"),
                                {QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8")}, &input,
                                false);
    if (!copy.started)
        return MissingWlClipboard();
    if (copy.exitCode != 0)
        return "wl-copy could not set the clipboard";
    return {};
}

// Why a read failed, in English for standard error and in Russian, as the
// window says it, for a notification.
struct FailureTexts {
    X11::ReadFailure failure;
    const char* english;
    const char* russian;
};
constexpr std::array<FailureTexts, 9> ReadFailures = {{
    {X11::ReadFailure::NoDisplay, "cannot open the X display", Glyphmill::Texts::ReadNoDisplay},
    {X11::ReadFailure::NoAnswer, "the clipboard's owner did not answer", Glyphmill::Texts::ReadNoAnswer},
    {X11::ReadFailure::Refused, "the clipboard's owner refused the text", Glyphmill::Texts::ReadRefused},
    {X11::ReadFailure::OwnerGone, "the clipboard's owner went away during the transfer", Glyphmill::Texts::ReadOwnerGone},
    {X11::ReadFailure::TooBig, "the clipboard's text is too big", Glyphmill::Texts::ReadTooBig},
    {X11::ReadFailure::Undecodable, "the clipboard's text is in an encoding that cannot be read",
     Glyphmill::Texts::ReadUndecodable},
    {X11::ReadFailure::Cancelled, "the read was cancelled", Glyphmill::Texts::ReadCancelled},
    {X11::ReadFailure::TimedOut, "the clipboard's owner took too long to send the text", Glyphmill::Texts::ReadTimedOut},
    {X11::ReadFailure::None, "the clipboard could not be read", ""},
}};

ClipboardText ReadX11(Selection from, std::chrono::milliseconds whole)
{
    ClipboardText clip;
    X11::ReadOptions options;
    options.whole = whole;
    const X11::ReadResult read =
        X11::ReadSelectionText(std::string(), from == Selection::Primary ? "PRIMARY" : "CLIPBOARD", options);
    switch (read.status) {
    case X11::ReadStatus::Text:
        clip.status = ClipboardText::Status::Text;
        clip.utf8 = read.utf8;
        break;
    case X11::ReadStatus::NoText:
        break;
    case X11::ReadStatus::Failed:
        clip.status = ClipboardText::Status::Failed;
        for (const FailureTexts& texts : ReadFailures) {
            if (texts.failure == read.failure) {
                clip.error = texts.english;
                clip.notice = texts.russian;
            }
        }
        if (read.failure == X11::ReadFailure::TimedOut)
            clip.error += " (more than " + std::to_string(std::chrono::ceil<std::chrono::seconds>(whole).count())
                          + " s; see --timeout)";
        if (!read.detail.empty())
            clip.error += " (" + read.detail + ")";
        break;
    }
    return clip;
}

// The text served, offered as Utf8MimeData offers it, and the tool's private
// targets beside it.
class ServedText final : public QMimeData {
public:
    explicit ServedText(const QByteArray& utf8) : text_(utf8) {}

    void offer(const std::map<std::string, std::string>& targets)
    {
        for (const auto& [name, bytes] : targets)
            private_.insert({QString::fromStdString(name), QByteArray(bytes.data(), qsizetype(bytes.size()))});
    }

    bool hasFormat(const QString& mimeType) const override
    {
        return text_.hasFormat(mimeType) || private_.count(mimeType) > 0;
    }

    QStringList formats() const override
    {
        QStringList all = text_.formats();
        for (const auto& [name, bytes] : private_)
            all << name;
        return all;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (const auto found = private_.find(mimeType); found != private_.end())
            return found->second;
        if (!text_.hasFormat(mimeType))
            return QVariant();
        return type.id() == QMetaType::QString ? QVariant(text_.text()) : QVariant(text_.data(mimeType));
    }

private:
    Utf8MimeData text_;
    std::map<QString, QByteArray> private_;
};

// Owns the X11 clipboard with text and serves it until another program
// takes it over. ready, when valid, gets '1' once the clipboard is ours or
// '0' when it could not be taken, and is then closed.
int ServeX11(const QByteArray& utf8, int ready, const WhenServed& whenServed)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As in the window: where no bus address is set, libdbus would start
    // dbus-launch to make a bus; the server starts no other program, so it
    // looks only for the user's bus in the runtime folder.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:runtime=yes");
    int argc = 1;
    char name[] = "glyphmill-recode";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* served = new ServedText(utf8);
    clipboard->setMimeData(served, QClipboard::Clipboard);
    const bool owned = clipboard->ownsClipboard();
    if (owned && whenServed)
        served->offer(whenServed());
    if (ready >= 0) {
        const char answer = owned ? '1' : '0';
        [[maybe_unused]] const ssize_t put = ::write(ready, &answer, 1);
        ::close(ready);
    }
    if (!owned)
        return 4;
    QObject::connect(clipboard, &QClipboard::changed, &app, [&app, clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            app.quit();
    });
    return app.exec();
}

std::string SetX11(const std::string& utf8, bool foreground, const WhenServed& whenServed)
{
    const QByteArray text(utf8.data(), qsizetype(utf8.size()));
    if (foreground)
        return ServeX11(text, -1, whenServed) == 0 ? std::string() : "cannot take the X11 clipboard";

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::strerror(errno);
    if (pid == 0) {
        // The server: a session of its own, so that closing the terminal
        // does not end it, and no standard streams held open for a caller
        // that waits for their end.
        ::close(ready[0]);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO)
                ::close(null);
        }
        std::exit(ServeX11(text, ready[1], whenServed));
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char answer = '0';
    const bool answered = ::poll(&wait, 1, ServerReadyMs) == 1 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (!answered || answer != '1')
        return "cannot take the X11 clipboard";
    return {};
}

} // namespace

void NeedCoreApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "glyphmill-recode";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

ClipboardText ReadClipboard(Selection from, std::chrono::milliseconds whole)
{
    if (OnWayland())
        return ReadWayland(from);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        ClipboardText clip;
        clip.status = ClipboardText::Status::Failed;
        clip.error = "no desktop to take the clipboard from: neither WAYLAND_DISPLAY nor DISPLAY is set";
        return clip;
    }
    return ReadX11(from, whole);
}

bool HoldsPrivateTargets()
{
    return !OnWayland();
}

std::optional<std::string> ReadOwnTarget(const std::string& target)
{
    const char* display = std::getenv("DISPLAY");
    if (OnWayland() || display == nullptr || *display == '\0')
        return std::nullopt;
    // Our own server answers at once; another owner that is slow to list
    // its targets must not hold the run up for long before the real read.
    X11::ReadOptions options;
    options.silence = std::chrono::milliseconds(1000);
    return X11::ReadSelectionTarget(std::string(), "CLIPBOARD", target, options);
}

std::string SetClipboard(const std::string& utf8, bool foreground, const WhenServed& whenServed)
{
    if (!OnWayland())
        return SetX11(utf8, foreground, whenServed);
    std::string error = SetWayland(utf8);
    if (error.empty() && whenServed)
        whenServed();
    return error;
}

} // namespace Glyphmill::Cli
