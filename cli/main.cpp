// SPDX-License-Identifier: MIT
// glyphmill-recode: repairs garbled Russian text, or recodes it as
// Glyphmill's window does, from files or standard input, or on the desktop
// clipboard.
#include <getopt.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/ClipboardTool.h"
#include "cli/ExitStatus.h"
#include "cli/Files.h"
#include "cli/Notify.h"
#include "cli/Progress.h"
#include "cli/Texts.h"
#include "boundary/LineBreaks.h"
#include "boundary/Utf8CharMap.h"
#include "conversions/Cipher.h"
#include "conversions/Utf8.h"
#include "cli/Recode.h"
#include "repair/FileEncodings.h"

namespace {

using namespace Glyphmill::Cli;

constexpr const char* Program = "glyphmill-recode";

// Each candidate holds a whole repaired text: ten of a big text already
// take ten times its memory, and more than ten tell a reader nothing more.
constexpr unsigned long MaxCandidates = 10;
// The longest --timeout: a day.
constexpr unsigned long MaxTimeoutSeconds = 86400;

struct Options {
    const ToolMode* mode = &ToolModes[0];
    std::string output;
    bool force = false;
    bool eachLine = false;
    bool explain = false;
    std::size_t candidates = 0;
    bool clipboard = false;
    Selection selection = Selection::Clipboard;
    bool foreground = false;
    // With --clipboard: the longest the read of the text may take in all.
    std::chrono::milliseconds timeout = DefaultWholeRead;
    bool timeoutGiven = false;
    // Whether a --clipboard run tells by desktop notification what it did:
    // by default where standard error is no terminal, as under a desktop key.
    enum class Notice { Default, On, Off } notify = Notice::Default;
    bool quiet = false;
    // The encoding every input is in, where --from names one.
    std::optional<Glyphmill::Repair::FileEncoding> from;
    std::vector<std::string> inputs;
};

void PrintHelp()
{
    std::printf("Usage: %s [OPTION]... [FILE]...\n", Program);
    std::printf("Repair Russian text that arrived in the wrong code page, or recode it as\n"
                "Glyphmill's window does. Reads each FILE, or standard input when there is\n"
                "no FILE or FILE is -, as UTF-8, and writes UTF-8 to standard output.\n"
                "\n"
                "  -m, --mode=MODE      what to do with the text (default: auto):\n");
    for (const ToolMode& mode : ToolModes)
        std::printf("        %-14s %s\n", mode.name, mode.description);
    std::printf("  -o, --output=FILE    write to FILE instead, whole, and then rename it\n"
                "                         into place: a failed run leaves FILE as it was;\n"
                "                         a FIFO or a device is written directly\n"
                "      --force          with -o: replace FILE even if it is write-protected\n"
                "      --from=ENC       read the inputs as ENC (cp1251, koi8-r, koi8-u,\n"
                "                         cp866, mac-cyrillic, iso-8859-5, utf-16le,\n"
                "                         utf-16be, utf-32le, utf-32be); without it,\n"
                "                         auto reads an input that is not UTF-8 in the\n"
                "                         encoding it finds best\n"
                "      --each-line      auto: every line is a text of its own\n"
                "      --explain        auto: tell on standard error, for each text, what\n"
                "                         garbling was undone, or that it was left as is\n"
                "      --candidates=N   auto: print the N best repairs of each text (N from\n"
                "                         1 to %lu), with their chain and score, as JSON\n"
                "                         lines, instead of repairing\n"
                "      --clipboard      repair the desktop clipboard's text in place; on X11,\n"
                "                         run again within %d s on its result, it puts the\n"
                "                         text from before back\n"
                "      --selection=WHICH  with --clipboard: take the text from WHICH,\n"
                "                         'clipboard' (the default) or 'primary' (the text\n"
                "                         last selected, with no copy); the result goes to\n"
                "                         the clipboard, ready to paste\n"
                "      --notify         with --clipboard: tell by desktop notification what\n"
                "                         was done; the default where standard error is not\n"
                "                         a terminal, as under a desktop key\n"
                "      --no-notify      with --clipboard: no desktop notification\n"
                "      --foreground     with --clipboard on X11: serve the clipboard from\n"
                "                         this process instead of one in the background\n"
                "      --timeout=SECONDS  with --clipboard: give up on an owner that has not\n"
                "                         sent the whole text within SECONDS (default 60)\n"
                "  -q, --quiet          show no progress; without it, a run that takes\n"
                "                         more than a second shows on standard error, when\n"
                "                         that is a terminal, how far it has got (unless\n"
                "                         the text goes to that terminal too)\n"
                "  -h, --help           display this help and exit\n"
                "  -V, --version        output version information and exit\n"
                "\n"
                "Exit status:\n",
                MaxCandidates, Texts::UndoSeconds);
    for (const ExitStatusHelp& exit : ExitStatuses)
        std::printf("  %d  %s\n", int{exit.status}, exit.help);
}

int UsageError(const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", Program);
    return Usage;
}

// The progress line of the run under way, if one may be drawn: messages
// clear it before they are written.
Progress* DrawnProgress = nullptr;

// Writes a line to standard error.
void Say(const std::string& line)
{
    if (DrawnProgress != nullptr)
        DrawnProgress->say(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void Complain(const std::string& name, const std::string& message)
{
    Say(std::string(Program) + ": " + name + ": " + message);
}

// The number that text spells in decimal digits alone, where it is from 1
// to most; 0 where it is anything else.
unsigned long CountIn(const char* text, unsigned long most)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && n <= most ? n : 0;
}

// Parses the command line; returns -1 to go on, or the exit status.
int Parse(int argc, char** argv, Options& options)
{
    enum { EachLine = 256, Explain, Candidates, Clipboard, SelectionOption, Notify, NoNotify, Foreground, Force, Timeout,
           From };
    static const option longOptions[] = {
        {"mode", required_argument, nullptr, 'm'},
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, Force},
        {"each-line", no_argument, nullptr, EachLine},
        {"explain", no_argument, nullptr, Explain},
        {"candidates", required_argument, nullptr, Candidates},
        {"clipboard", no_argument, nullptr, Clipboard},
        {"selection", required_argument, nullptr, SelectionOption},
        {"notify", no_argument, nullptr, Notify},
        {"no-notify", no_argument, nullptr, NoNotify},
        {"foreground", no_argument, nullptr, Foreground},
        {"timeout", required_argument, nullptr, Timeout},
        {"from", required_argument, nullptr, From},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":m:o:qhV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'm':
            options.mode = FindMode(optarg);
            if (options.mode == nullptr)
                return UsageError(std::string("unknown mode '") + optarg + "'");
            break;
        case 'o':
            options.output = optarg;
            if (options.output.empty())
                return UsageError("the output file's name is empty");
            break;
        case EachLine: options.eachLine = true; break;
        case Explain: options.explain = true; break;
        case Candidates: {
            const unsigned long n = CountIn(optarg, MaxCandidates);
            if (n == 0)
                return UsageError("--candidates wants a number from 1 to " + std::to_string(MaxCandidates)
                                  + ", not '" + optarg + "'");
            options.candidates = n;
            break;
        }
        case Clipboard: options.clipboard = true; break;
        case SelectionOption:
            if (std::string_view(optarg) == "clipboard")
                options.selection = Selection::Clipboard;
            else if (std::string_view(optarg) == "primary")
                options.selection = Selection::Primary;
            else
                return UsageError(std::string("--selection wants 'clipboard' or 'primary', not '") + optarg + "'");
            // The selection is a clipboard's: --selection alone says --clipboard.
            options.clipboard = true;
            break;
        case Notify: options.notify = Options::Notice::On; break;
        case NoNotify: options.notify = Options::Notice::Off; break;
        case Foreground: options.foreground = true; break;
        case Timeout: {
            const unsigned long seconds = CountIn(optarg, MaxTimeoutSeconds);
            if (seconds == 0)
                return UsageError("--timeout wants a number of seconds from 1 to " + std::to_string(MaxTimeoutSeconds)
                                  + ", not '" + optarg + "'");
            options.timeout = std::chrono::seconds(seconds);
            options.timeoutGiven = true;
            break;
        }
        case From:
            options.from = Glyphmill::Repair::FileEncodingNamed(optarg);
            if (!options.from)
                return UsageError(std::string("unknown encoding '") + optarg + "'");
            break;
        case Force: options.force = true; break;
        case 'q': options.quiet = true; break;
        case 'h': PrintHelp(); return Success;
        case 'V': std::printf("%s (Glyphmill) %s\n", Program, GLYPHMILL_VERSION); return Success;
        case ':': return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    for (int i = optind; i < argc; ++i)
        options.inputs.emplace_back(argv[i]);

    const bool automatic = options.mode->action == ToolAction::AutoRepair;
    if (!automatic && (options.eachLine || options.explain || options.candidates > 0))
        return UsageError("--each-line, --explain and --candidates go with --mode=auto only");
    if (options.clipboard && (!options.inputs.empty() || !options.output.empty() || options.candidates > 0 || options.from))
        return UsageError("--clipboard takes no FILE, --output, --candidates or --from");
    if (options.foreground && !options.clipboard)
        return UsageError("--foreground goes with --clipboard only");
    if (options.timeoutGiven && !options.clipboard)
        return UsageError("--timeout goes with --clipboard only");
    if (options.notify != Options::Notice::Default && !options.clipboard)
        return UsageError("--notify and --no-notify go with --clipboard only");
    if (options.force && options.output.empty())
        return UsageError("--force goes with --output only");
    if (options.inputs.empty())
        options.inputs.emplace_back("-");
    return -1;
}

// Told where a fixed mode, or a line at a time into a file, meets an input
// that is not UTF-8.
constexpr const char* OtherEncodingHint = "; use --mode auto or --from ENC to read another encoding";

// An input in UTF-8: as it is, or decoded from the encoding --from names,
// or, for the automatic repair, from the one that reads best where it is
// not UTF-8 (or is UTF-16 or UTF-32 that reads as UTF-8 byte for byte).
// Text that is UTF-8 with a bad byte is no other encoding: it is refused,
// as in a fixed mode. False, having said why, where the input is no text.
bool ToUtf8(const Options& options, const std::string& name, std::string& bytes)
{
    using namespace Glyphmill::Repair;
    std::optional<FileEncoding> encoding = options.from;
    if (!encoding) {
        const std::optional<std::size_t> bad = Str::Utf8::FirstInvalid(bytes);
        const bool automatic = options.mode->action == ToolAction::AutoRepair;
        if (!bad && !(automatic && LooksWide(bytes)))
            return true;
        if (bad && !automatic) {
            Complain(name, "invalid UTF-8 at byte " + std::to_string(*bad) + OtherEncodingHint);
            return false;
        }
        // Two characters of UTF-8 before the bad byte: a UTF-8 text that
        // lost a byte, not another encoding's.
        std::size_t characters = 0;
        for (std::size_t i = 0; bad && i < *bad; ++i)
            if (static_cast<unsigned char>(bytes[i]) >= 0xC0)
                ++characters;
        encoding = characters >= 2 ? FileEncoding::Utf8 : GuessFileEncoding(bytes);
        if (*encoding == FileEncoding::Utf8) {
            Complain(name, "invalid UTF-8 at byte " + std::to_string(bad.value_or(0)));
            return false;
        }
    }
    std::size_t bad = 0;
    std::optional<std::string> decoded = DecodeFile(bytes, *encoding, &bad);
    if (!decoded) {
        Complain(name, std::string("not ") + FileEncodingName(*encoding) + " text: bad unit at byte " + std::to_string(bad));
        return false;
    }
    bytes = std::move(*decoded);
    if (options.explain)
        Say(name + ": read as " + FileEncodingName(*encoding));
    return true;
}

void ComplainLost(const std::string& name, std::size_t lost)
{
    if (lost > 0)
        Complain(name, std::to_string(lost) + " character(s) could not be rebuilt; U+FFFD stands in their place");
}

// What the tool makes of valid UTF-8 text, a whole text or whole lines of
// one; says on standard error what it undid (with explain). With eachLine
// the lines are numbered from line on, and line is left at the number after
// the last; lost adds the characters that could not be rebuilt.
std::string Treat(const Options& options, const std::string& name, std::string_view utf8, std::size_t& line,
                  std::size_t& lost, Glyphmill::Repair::Chain* chain = nullptr)
{
    if (options.mode->action != ToolAction::AutoRepair)
        return RecodeText(*options.mode, utf8);

    std::string out;
    std::string explanation;
    const auto repair = [&](std::string_view text, const std::string& where) {
        if (options.candidates > 0) {
            const auto candidates = Glyphmill::Repair::Candidates(text, options.candidates);
            for (std::size_t rank = 0; rank < candidates.size(); ++rank)
                out += CandidateJson(name, where.empty() ? 0 : std::stoul(where), rank + 1, candidates[rank]);
            return;
        }
        const Repaired repaired = RepairWhole(text, options.explain ? &explanation : nullptr);
        lost += repaired.lost;
        if (chain != nullptr && chain->empty())
            *chain = repaired.chain;
        out += repaired.text;
        if (options.explain)
            Say(name + (where.empty() ? "" : ":") + where + ": " + explanation);
    };
    if (options.eachLine) {
        line = ForEachLine(utf8, line, [&](std::size_t number, std::string_view text, std::string_view lineBreak) {
            repair(text, std::to_string(number));
            if (options.candidates == 0)
                out += lineBreak;
        });
    } else {
        repair(utf8, std::string());
    }
    return out;
}

// The same for one whole text.
std::string Treat(const Options& options, const std::string& name, std::string_view utf8)
{
    std::size_t line = 1;
    std::size_t lost = 0;
    std::string out = Treat(options, name, utf8, line, lost);
    ComplainLost(name, lost);
    return out;
}

// The automatic repair of a whole text, written to the output a run at a
// time as it is made. With check, the text is checked for UTF-8 on the way,
// as the repair reads it, before anything is written; false when it is not
// UTF-8, with nothing written (and nothing said, with quietIfNotUtf8).
bool RepairToOutput(const Options& options, const std::string& name, std::string_view utf8, Output& output,
                    bool check, bool quietIfNotUtf8)
{
    std::optional<std::size_t> bad;
    const auto checkRun = [check, &bad](std::size_t offset, std::string_view run) {
        if (const auto at = check ? Str::Utf8::FirstInvalid(run) : std::nullopt)
            bad = offset + *at;
        return !bad;
    };
    std::string explanation;
    const std::optional<std::size_t> repaired =
        RepairWhole(utf8, [&output](std::string_view piece) { output.write(piece); }, checkRun,
                    options.explain ? &explanation : nullptr);
    if (!repaired) {
        if (!quietIfNotUtf8)
            Complain(name, "invalid UTF-8 at byte " + std::to_string(*bad));
        return false;
    }
    const std::size_t lost = *repaired;
    if (options.explain)
        Say(name + ": " + explanation);
    ComplainLost(name, lost);
    return true;
}

void WriteMapped(const Glyphmill::Utf8CharMap& map, std::string_view utf8, Output& output)
{
    // Pieces small enough that their room stays in the cache, left
    // unfilled: the map writes it before it is read.
    constexpr std::size_t Piece = std::size_t{1} << 18;
    const std::unique_ptr<char[]> mapped(new char[Glyphmill::Utf8CharMap::MappedRoom(Piece)]);
    while (!utf8.empty()) {
        const std::size_t size = Glyphmill::Utf8CharMap::CharBoundary(utf8, Piece);
        const char* end = map.map(utf8.substr(0, size), mapped.get());
        output.write(std::string_view(mapped.get(), std::size_t(end - mapped.get())));
        utf8.remove_prefix(size);
    }
}

// The end of the last whole group of `group` lines in text, 0 when there is
// none. A break at the very end does not count: a CR there may be the first
// half of a CR LF.
std::size_t GroupsEnd(std::string_view text, int group)
{
    std::size_t end = 0;
    int count = 0;
    Glyphmill::ForEachUtf8Break(text, [&](std::size_t position, std::size_t length, Glyphmill::LineBreak) {
        if (position + length < text.size() && ++count % group == 0)
            end = position + length;
    });
    return end;
}

// Treats valid UTF-8 that comes a piece at a time, each piece ending at a
// character's end, and writes it to the output as it goes. A mode without
// a character map passes over lines: what follows the last whole group of
// lines that the mode treats alike wherever they stand (one line; for the
// cipher as many as its key has rows; for the repair of each line, lines
// that end in LF or CR LF, the only breaks besides CR that it knows) waits
// for the next piece.
class PieceTreater {
public:
    PieceTreater(const Options& options, const Glyphmill::Utf8CharMap& map, std::string name, Output& output)
        : options_(options), map_(map), name_(std::move(name)), output_(output)
    {
    }

    void add(std::string_view piece)
    {
        if (map_.usable()) {
            WriteMapped(map_, piece, output_);
            return;
        }
        lines_ += piece;
        if (const std::size_t end = linesEnd(); end > 0) {
            treat(std::string_view(lines_).substr(0, end));
            lines_.erase(0, end);
        }
    }

    // Treats what is left; says how many characters could not be rebuilt.
    void finish()
    {
        treat(lines_);
        lines_.clear();
        ComplainLost(name_, lost_);
    }

private:
    std::size_t linesEnd() const
    {
        const ToolAction action = options_.mode->action;
        if (action != ToolAction::AutoRepair)
            return GroupsEnd(lines_, action == ToolAction::Recode ? 1 : Str::KeyTableRows);
        const std::size_t feed = lines_.rfind('\n');
        return feed == std::string::npos ? 0 : feed + 1;
    }

    void treat(std::string_view text) { output_.write(Treat(options_, name_, text, line_, lost_)); }

    const Options& options_;
    const Glyphmill::Utf8CharMap& map_;
    const std::string name_;
    Output& output_;
    std::string lines_;
    std::size_t line_ = 1;
    std::size_t lost_ = 0;
};

// One input a piece at a time into the output, each piece checked for
// UTF-8 before it is treated.
int StreamInput(const Options& options, const Glyphmill::Utf8CharMap& map, const std::string& path, Output& output,
                Progress& progress)
{
    const std::string name = InputName(path);
    PieceTreater treater(options, map, name, output);
    InputReader input(path);
    progress.begin(name, "");
    // A regular file's share shows from the start, not once its first
    // piece is treated.
    if (input.size().value_or(0) > 0)
        progress.reached(0, input.size());
    std::string piece;
    std::size_t offset = 0;
    while (input.next(piece)) {
        if (const auto bad = Str::Utf8::FirstInvalid(piece)) {
            Complain(name, "invalid UTF-8 at byte " + std::to_string(offset + *bad) + OtherEncodingHint);
            return BadInput;
        }
        offset += piece.size();
        treater.add(piece);
        progress.reached(offset, input.size());
    }
    if (!input.error().empty()) {
        Complain(name, input.error());
        return BadInput;
    }
    treater.finish();
    return Success;
}

// Puts the output in place.
int Finish(Output& output)
{
    if (const std::string error = output.finish(); !error.empty()) {
        Complain(output.name(), error);
        return WriteFailed;
    }
    return Success;
}

// Whether a --clipboard run notifies.
bool Notifies(const Options& options)
{
    return options.notify == Options::Notice::On
        || (options.notify == Options::Notice::Default && ::isatty(STDERR_FILENO) != 1);
}

// The id of the notification that an earlier run told with, where its
// server still serves the clipboard: the next one takes its place.
std::uint32_t EarlierNotice()
{
    const std::optional<std::string> id = ReadOwnTarget(Texts::NoticeTarget);
    if (!id || id->empty() || id->size() > 10 || id->find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long value = std::stoul(*id);
    return value > UINT32_MAX ? 0 : std::uint32_t(value);
}

// The steady clock's milliseconds: the same clock in every process of the
// system, and one that the wall clock's changes leave alone.
long long SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The text from before an earlier run changed it, where that run's server
// still serves the clipboard and served it no more than UndoSeconds ago.
std::optional<std::string> RecentOriginal()
{
    std::optional<std::string> held = ReadOwnTarget(Texts::OriginalTarget);
    if (!held)
        return std::nullopt;
    const std::size_t feed = held->find('\n');
    if (feed == std::string::npos || feed == 0 || feed > 19
        || held->find_first_not_of("0123456789") < feed)
        return std::nullopt;
    const long long served = std::stoll(held->substr(0, feed));
    const long long age = SteadyMs() - served;
    if (age < 0 || age > Texts::UndoSeconds * 1000LL)
        return std::nullopt;
    held->erase(0, feed + 1);
    return held;
}

// What the notification says of a text that was treated.
std::string TreatedNotice(const Options& options, const Glyphmill::Repair::Chain& chain, std::size_t lost)
{
    if (options.mode->action != ToolAction::AutoRepair)
        return Texts::Fill(Texts::NoticeRecoded, options.mode->name);
    std::string notice = Texts::Fill(Texts::NoticeRepaired, Glyphmill::Repair::DescribeChainRu(chain));
    if (lost > 0)
        notice += Texts::Fill(Texts::NoticeLost, std::to_string(lost));
    return notice;
}

// Puts text on the clipboard; the server that serves it tells notice
// (where given), in place of the notification earlier, and offers its id,
// and original (where given) for the next run to put back. Tells in this
// process, and on standard error, where it could not.
int Serve(const Options& options, const std::string& name, const std::string& text, const std::string* notice,
          std::uint32_t earlier, const std::string* original)
{
    const WhenServed announce = [&]() {
        std::map<std::string, std::string> targets;
        if (original != nullptr)
            targets.emplace(Texts::OriginalTarget, std::to_string(SteadyMs()) + "\n" + *original);
        if (notice != nullptr) {
            NeedCoreApplication();
            if (const std::uint32_t id = Notify(*notice, earlier); id != 0)
                targets.emplace(Texts::NoticeTarget, std::to_string(id));
        }
        return targets;
    };
    const std::string error = SetClipboard(text, options.foreground, announce);
    if (!error.empty()) {
        Complain(name, error);
        if (notice != nullptr) {
            NeedCoreApplication();
            Notify(Texts::Fill(Texts::NoticeWriteFailed, error), earlier);
        }
        return WriteFailed;
    }
    return Success;
}

int RepairClipboard(const Options& options)
{
    const bool primary = options.selection == Selection::Primary;
    const std::string name = primary ? "primary selection" : "clipboard";
    const Texts::SourceTexts& source = primary ? Texts::PrimarySource : Texts::ClipboardSource;
    const bool notifies = Notifies(options);
    const std::uint32_t earlier = notifies ? EarlierNotice() : 0;
    // Tells in this process, where no server of ours serves a new text.
    const auto tell = [&](const std::string& notice) {
        if (notifies) {
            NeedCoreApplication();
            Notify(notice, earlier);
        }
    };

    // The key pressed again on the text it has just made puts back the
    // text from before.
    if (!primary) {
        if (const std::optional<std::string> original = RecentOriginal()) {
            if (options.explain)
                Say(name + ": undone: the text from before the last run is back");
            const std::string notice = Texts::NoticeUndone;
            return Serve(options, name, *original, notifies ? &notice : nullptr, earlier, nullptr);
        }
    }

    const ClipboardText clip = ReadClipboard(options.selection, options.timeout);
    if (clip.status == ClipboardText::Status::NoText) {
        Complain(name, "holds no text; left as it is");
        tell(source.noText);
        return NoText;
    }
    if (clip.status == ClipboardText::Status::Failed) {
        Complain(name, clip.error + "; left as it is");
        tell(Texts::Fill(source.readFailed, clip.notice.empty() ? clip.error : clip.notice));
        return WriteFailed;
    }
    if (const auto bad = Str::Utf8::FirstInvalid(clip.utf8)) {
        Complain(name, "invalid UTF-8 at byte " + std::to_string(*bad) + "; left as it is");
        tell(Texts::Fill(source.notUtf8, std::to_string(*bad)));
        return BadInput;
    }
    // The garbling undone (of the first line repaired, with --each-line).
    Glyphmill::Repair::Chain chain;
    std::size_t line = 1;
    std::size_t lost = 0;
    const std::string repaired = Treat(options, name, clip.utf8, line, lost, &chain);
    ComplainLost(name, lost);
    // A text that comes out as it was stays with its owner, in every form
    // the owner offers; a selected one goes to the clipboard all the same,
    // to be pasted.
    if (repaired == clip.utf8 && !primary) {
        tell(Texts::NoticeLeftAsIs);
        return Success;
    }
    const bool changed = repaired != clip.utf8;
    // Only the X11 server can hold the original beside its text.
    const bool undoable = changed && !primary && HoldsPrivateTargets();
    std::string notice = changed ? TreatedNotice(options, chain, lost) : Texts::NoticeLeftAsIs;
    if (undoable) {
        notice += Texts::Fill(Texts::NoticeUndoable, std::to_string(Texts::UndoSeconds));
        if (options.explain)
            Say(name + ": run again within " + std::to_string(Texts::UndoSeconds)
                + " s to put the text from before back");
    }
    return Serve(options, name, repaired, notifies ? &notice : nullptr, earlier, undoable ? &clip.utf8 : nullptr);
}

// Whether the run shows its progress: on a terminal, and not where the
// text itself goes to a terminal, which the line would write over.
bool ShowsProgress(const Options& options)
{
    return !options.quiet && ::isatty(STDERR_FILENO) == 1 && !(options.output.empty() && ::isatty(STDOUT_FILENO) == 1);
}

// Makes a run's progress line the one that messages clear, while it lives.
class DrawnWhileAlive {
public:
    explicit DrawnWhileAlive(Progress& progress) { DrawnProgress = &progress; }
    ~DrawnWhileAlive() { DrawnProgress = nullptr; }
    DrawnWhileAlive(const DrawnWhileAlive&) = delete;
    DrawnWhileAlive& operator=(const DrawnWhileAlive&) = delete;
};

// Recodes or repairs the files (or standard input) to the output.
int RecodeFiles(const Options& options)
{
    Progress progress(ShowsProgress(options), Program, STDERR_FILENO);
    const DrawnWhileAlive drawn(progress);

    // The output first: a write-protected file is refused before the input
    // is read, and a signal while a slow input is read removes the
    // temporary file as well.
    Output output(options.output, options.force);
    if (!output.error().empty()) {
        Complain(output.name(), output.error());
        return WriteFailed;
    }

    // The code pages map each character on its own: a big text goes through
    // in pieces, straight from the input to the output.
    const Glyphmill::RecodeModeInfo* recode = options.mode->recode;
    const Glyphmill::Utf8CharMap map(recode != nullptr ? recode->convert : nullptr);
    // Into a file, which is put in place only once every input was read
    // whole and found to be UTF-8, they are read a piece at a time as well,
    // and so are the other modes that go line by line: transliteration,
    // the cipher and the repair of each line. (The repair of a whole text
    // judges it as a whole: it reads its inputs whole.)
    const bool byLines = options.mode->action != ToolAction::AutoRepair || options.eachLine;
    if (!options.output.empty() && byLines && !options.from) {
        for (const std::string& path : options.inputs)
            if (const int status = StreamInput(options, map, path, output, progress); status != Success)
                return status;
        return Finish(output);
    }

    // Every input is read and checked before anything is written; a single
    // text repaired whole is checked as the repair reads it, before it
    // writes anything.
    const bool wholeRepair = options.mode->action == ToolAction::AutoRepair && !options.eachLine && options.candidates == 0;
    const bool checkOnTheWay = wholeRepair && options.inputs.size() == 1;
    std::vector<std::string> texts;
    texts.reserve(options.inputs.size());
    for (const std::string& path : options.inputs) {
        progress.begin(InputName(path), "reading");
        ReadResult read = ReadWhole(
            path, [&progress](std::size_t done, std::optional<std::size_t> size) { progress.reached(done, size); });
        if (!read.error.empty()) {
            Complain(InputName(path), read.error);
            return BadInput;
        }
        // A text checked on the way is read as UTF-8 unless it is not.
        const bool later = checkOnTheWay && !options.from && !Glyphmill::Repair::LooksWide(read.bytes);
        if (!later && !ToUtf8(options, InputName(path), read.bytes))
            return BadInput;
        texts.push_back(std::move(read.bytes));
    }

    // The modes that go by characters or lines treat a text read whole a
    // piece at a time too, so that its output is never held whole.
    // A text treated whole tells nothing on its way: its line says how big
    // it is.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = InputName(options.inputs[i]);
        if (!byLines) {
            progress.begin(name, "repairing");
            progress.reached(texts[i].size());
        }
        if (wholeRepair) {
            // An input checked on the way that is not UTF-8 was left
            // unread by the repair, with nothing written: it is read in its
            // encoding now.
            if (!RepairToOutput(options, name, texts[i], output, checkOnTheWay && !options.from, true)) {
                if (!ToUtf8(options, name, texts[i]) || !RepairToOutput(options, name, texts[i], output, false, false))
                    return BadInput;
            }
        } else if (!byLines) {
            output.write(Treat(options, name, texts[i]));
        } else {
            progress.begin(name, "");
            PieceTreater treater(options, map, name, output);
            for (std::string_view text = texts[i]; !text.empty();) {
                const std::size_t size = Glyphmill::Utf8CharMap::CharBoundary(text, InputReader::PieceSize);
                treater.add(text.substr(0, size));
                text.remove_prefix(size);
                progress.reached(texts[i].size() - text.size(), texts[i].size());
            }
            treater.finish();
        }
        std::string().swap(texts[i]);
    }
    return Finish(output);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = Parse(argc, argv, options); status >= 0)
        return status;
    // Out of memory (a huge or endless input) is an error like any other:
    // the output file is left as it was, by the time this is caught.
    try {
        return options.clipboard ? RepairClipboard(options) : RecodeFiles(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory%s\n", Program,
                     options.output.empty() ? "" : "; the output file was left as it was");
        return WriteFailed;
    }
}
