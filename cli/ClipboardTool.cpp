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
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "boundary/Utf8Text.h"
#include "cli/Recode.h"
#include "clipboard/PipeRead.h"
#include "clipboard/WaylandDataControl.h"
#include "clipboard/X11Selection.h"
#include "cli/Texts.h"
#include "ui/Texts.h"

namespace Glyphmill::Cli {
namespace {

// How long a background server may take to own the clipboard.
constexpr int ServerReadyMs = 15000;
// How long wl-copy may take to set the clipboard.
constexpr int WaylandSetMs = 15000;

bool OnWayland()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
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

// A reader's result as the tool tells it; what the reader knows more of a
// failure follows its reason.
ClipboardText FromRead(const X11::ReadResult& read)
{
    ClipboardText clip;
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
        if (!read.detail.empty())
            clip.error += ": " + read.detail;
        break;
    }
    return clip;
}

ClipboardText ReadX11(Selection from, std::chrono::milliseconds whole)
{
    X11::ReadOptions options;
    options.whole = whole;
    const X11::ReadResult read =
        X11::ReadSelectionText(std::string(), from == Selection::Primary ? "PRIMARY" : "CLIPBOARD", options);
    ClipboardText clip = FromRead(read);
    if (read.failure == X11::ReadFailure::TimedOut)
        clip.error += " (more than " + std::to_string(std::chrono::ceil<std::chrono::seconds>(whole).count())
                      + " s; see --timeout)";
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

// Starts a server of the clipboard in a process of its own, which calls
// serve with the descriptor it answers on ('1' once the clipboard is its
// own) and ends with what serve returns. Empty once the server has taken
// the clipboard; else why not, or refused where it said no.
std::string StartServer(const std::function<int(int ready)>& serve, const char* refused)
{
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
        std::exit(serve(ready[1]));
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char answer = '0';
    const bool answered = ::poll(&wait, 1, ServerReadyMs) == 1 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (!answered || answer != '1')
        return refused;
    return {};
}

std::string SetX11(const std::string& utf8, bool foreground, const WhenServed& whenServed)
{
    const QByteArray text(utf8.data(), qsizetype(utf8.size()));
    if (foreground)
        return ServeX11(text, -1, whenServed) == 0 ? std::string() : "cannot take the X11 clipboard";
    return StartServer([&](int ready) { return ServeX11(text, ready, whenServed); }, "cannot take the X11 clipboard");
}

namespace Reading = Glyphmill::Selection;
namespace DataControl = Glyphmill::Selection::DataControl;

DataControl::Which DataControlSelection(Selection from)
{
    return from == Selection::Primary ? DataControl::Which::Primary : DataControl::Which::Clipboard;
}

// A run of wl-paste: its standard output read as it comes, with the limits
// of a read, and its standard error kept for its reason.
struct Paste {
    bool started = false;
    Reading::ReadFailure failure = Reading::ReadFailure::None;
    int status = -1; // the exit status; -1 where it did not exit
    std::string out;
    std::string err;
};

Paste RunWlPaste(std::vector<std::string> args, const Reading::ReadOptions& options)
{
    Paste paste;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return paste;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return paste;
    }
    args.insert(args.begin(), "wl-paste");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    paste.started = ::posix_spawnp(&pid, "wl-paste", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
    const auto drain = [&paste, fd = err[0]] {
        char piece[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, piece, sizeof piece)) > 0)
            paste.err.append(piece, std::size_t(n));
        return Reading::ReadFailure::None;
    };
    if (paste.started) {
        paste.failure = Reading::ReadPipe(out[0], paste.out, options, {err[0], drain});
        if (paste.failure != Reading::ReadFailure::None)
            ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        paste.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        drain();
    }
    ::close(out[0]);
    ::close(err[0]);
    return paste;
}

// What wl-paste said of its failure, or how it ended where it said nothing.
std::string WlPasteReason(const Paste& paste)
{
    std::string said = paste.err;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    if (!said.empty())
        return "wl-paste: " + said;
    return paste.status >= 0 ? "wl-paste ended with status " + std::to_string(paste.status)
                             : std::string("wl-paste was ended by a signal");
}

// The clipboard read with wl-paste, where the compositor offers no data
// control (GNOME's mutter, weston): wl-paste is judged by its silence, as
// a reader of our own is, and its own words are its reason.
ClipboardText ReadWlPaste(Selection from, const Reading::ReadOptions& options)
{
    const std::vector<std::string> selection =
        from == Selection::Primary ? std::vector<std::string>{"--primary"} : std::vector<std::string>();
    auto with = [&selection](std::vector<std::string> args) {
        args.insert(args.begin(), selection.begin(), selection.end());
        return args;
    };
    const Paste types = RunWlPaste(with({"--list-types"}), options);
    ClipboardText clip;
    if (!types.started) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = MissingWlClipboard();
        return clip;
    }
    if (types.failure != Reading::ReadFailure::None) {
        Reading::ReadResult failed;
        failed.status = Reading::ReadStatus::Failed;
        failed.failure = types.failure;
        return FromRead(failed);
    }
    // wl-paste says so ("The compositor does not seem to support primary
    // selection") where the compositor offers no primary selection
    // (neither zwp_primary_selection_device_manager_v1 nor wlr data control
    // with it): there is no selected text to take, which is not an empty one.
    if (from == Selection::Primary && types.status != 0 && types.err.find("support primary selection") != std::string::npos) {
        clip.status = ClipboardText::Status::Failed;
        clip.error = "this Wayland compositor offers no primary selection";
        clip.notice = Texts::NoPrimarySelection;
        return clip;
    }
    // wl-paste fails on an empty clipboard ("Nothing is copied").
    std::vector<std::string> offered;
    if (types.status == 0) {
        std::size_t start = 0;
        for (std::size_t end; (end = types.out.find('\n', start)) != std::string::npos; start = end + 1)
            if (end > start)
                offered.push_back(types.out.substr(start, end - start));
        if (start < types.out.size())
            offered.push_back(types.out.substr(start));
    }
    const auto readForm = [&](const std::string& form, const Reading::ReadOptions& left, std::string& bytes,
                              std::string& detail) {
        Paste text = RunWlPaste(with({"--no-newline", "--type", form}), left);
        if (text.failure != Reading::ReadFailure::None) {
            if (!text.err.empty())
                detail = WlPasteReason(text);
            return text.failure;
        }
        if (text.status != 0) {
            detail = WlPasteReason(text);
            return Reading::ReadFailure::Refused;
        }
        // Without data control nothing tells a client that the owner went
        // away during the transfer: wl-paste reads to the end of the pipe,
        // and an owner that died half-way closes it as one that finished
        // does. What can be seen is the clipboard after the transfer. An
        // owner that died or gave the clipboard up is gone from it, or
        // another owner in its place offers other forms; or, as weston
        // does, the compositor offers in its place the copy it made of the
        // whole text when the owner took the clipboard, in the same form:
        // so the text is read once more and must come the same. A new
        // owner offering the same text, an owner that closed its pipe early
        // and stays, or GNOME's mutter, whose copy of an owner that died is
        // as short as what it passed on, cannot be told from an owner that
        // sent its whole text.
        const Paste after = RunWlPaste(with({"--list-types"}), left);
        const bool same = after.failure == Reading::ReadFailure::None && after.status == types.status
                          && after.out == types.out;
        const Paste again = same ? RunWlPaste(with({"--no-newline", "--type", form}), left) : Paste();
        if (!same || again.failure != Reading::ReadFailure::None || again.status != 0 || again.out != text.out)
            return Reading::ReadFailure::OwnerGone;
        bytes = std::move(text.out);
        return Reading::ReadFailure::None;
    };
    return FromRead(Reading::ReadBestTextForm(offered, options, readForm));
}

ClipboardText ReadWayland(Selection from, std::chrono::milliseconds whole)
{
    if (std::string unreachable = UnreachableCompositor(); !unreachable.empty()) {
        ClipboardText clip;
        clip.status = ClipboardText::Status::Failed;
        clip.error = std::move(unreachable);
        return clip;
    }
    Reading::ReadOptions options;
    options.whole = whole;
    const DataControl::Read read = DataControl::ReadText(DataControlSelection(from), options);
    return read.offered ? FromRead(read.result) : ReadWlPaste(from, options);
}

// Puts the text on the clipboard with wl-copy, which forks a server of its
// own and ends once it has read the text.
std::string SetWlCopy(const std::string& utf8)
{
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return std::strerror(errno);
    char program[] = "wl-copy";
    char typeOption[] = "--type";
    char type[] = "text/plain;charset=utf-8";
    char* argv[] = {program, typeOption, type, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (!started) {
        ::close(in[1]);
        return MissingWlClipboard();
    }
    // A wl-copy that ends before it has read everything must not end this
    // process with SIGPIPE.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    bool written = true;
    for (std::size_t done = 0; done < utf8.size();) {
        const ssize_t n = ::write(in[1], utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += std::size_t(n);
    }
    ::close(in[1]);
    ::sigaction(SIGPIPE, &before, nullptr);
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaylandSetMs);
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
        ::usleep(10000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return "wl-copy did not set the clipboard in time";
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "wl-copy could not set the clipboard";
    return {};
}

// Serves the text through data control from a process of its own, which
// ends once another client takes the clipboard; or, with foreground, from
// this one. The server runs no Qt and starts no other program.
std::string SetDataControl(const std::string& utf8, bool foreground)
{
    std::string error;
    if (foreground)
        return DataControl::ServeText(utf8, DataControl::Which::Clipboard, {}, error) == 0 ? std::string() : error;
    return StartServer(
        [&](int ready) {
            DataControl::Serving serving;
            serving.readyFd = ready;
            return DataControl::ServeText(utf8, DataControl::Which::Clipboard, serving, error);
        },
        "cannot take the Wayland clipboard");
}

std::string SetWayland(const std::string& utf8, bool foreground)
{
    if (std::string unreachable = UnreachableCompositor(); !unreachable.empty())
        return unreachable;
    return DataControl::Offered() ? SetDataControl(utf8, foreground) : SetWlCopy(utf8);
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
        return ReadWayland(from, whole);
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
    std::string error = SetWayland(utf8, foreground);
    if (error.empty() && whenServed)
        whenServed();
    return error;
}

} // namespace Glyphmill::Cli
