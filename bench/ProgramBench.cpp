// SPDX-License-Identifier: MIT
// The real program on big clipboard texts: the main window that start-up
// builds, driven in-process on the offscreen platform through its own
// commands, each followed by the events it leaves for the window (its
// repaint included), as a user meets them, in the CPU time of the process.
// Every pass is measured against the take and return of the same text in
// the same run; the peak memory of F5 is measured in a fresh process per
// text; start-up is measured as real processes under a private X server,
// to the first paint of the window, against a minimal Qt Widgets program.
// Medians and ratios are printed as one table at the end.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <poll.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "ui/MemoField.h"
#include "ui/RadioGroup.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = std::size_t{1} << 20;

struct TextKind {
    const char* name;
    std::size_t utf8Size; // the text's size in UTF-8, as the clipboard holds it
    bool oneLine;         // no line break at all
    bool crlf;            // CR LF breaks, else LF
    bool foreign;         // characters that Windows-1251 lacks mixed in
    int repetitions;
};

constexpr std::array<TextKind, 8> Kinds = {{
    {"1MiB-CRLF", 1 * MiB, false, true, false, 5},
    {"1MiB-LF", 1 * MiB, false, false, false, 5},
    {"16MiB-CRLF", 16 * MiB, false, true, false, 3},
    {"16MiB-LF", 16 * MiB, false, false, false, 3},
    {"64MiB-CRLF", 64 * MiB, false, true, false, 3},
    {"64MiB-LF", 64 * MiB, false, false, false, 3},
    {"4MiB-one-line", 4 * MiB, true, false, false, 3},
    {"16MiB-foreign", 16 * MiB, false, true, true, 3},
}};

constexpr std::array<const char*, 5> ModeNames = {"KOI>WIN", "WIN>KOI", "WIN>DOS", "DOS>WIN", "translit"};

// Targets: F5 against take + return, F4 and the cipher against take, peak
// memory at 64 MiB against the text's size, one key in a 16 MiB field, and
// start-up against the minimal program.
constexpr double F5Target = 1.3;
constexpr double PassTarget = 1.0;
constexpr double PeakTarget = 8.0;
constexpr double KeyTargetMs = 20.0;
constexpr double StartupTarget = 1.3;

std::size_t Utf8Size(QStringView text)
{
    std::size_t size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        size += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;
    }
    return size;
}

// Words of 2 to 12 Russian letters (now and then a capital or ё), some
// punctuation, and a break after 64 to 75 characters (so 64 to 75 bytes
// as the conversions see the line), until the UTF-8 form reaches the kind's
// size. With foreign, about one word in eight ends in é, ✓, 中 or an emoji.
// The same generator seed gives the same text on every run.
QString MakeText(const TextKind& kind)
{
    static constexpr std::array<QStringView, 4> foreign = {u"é", u"✓", u"中", u"\U0001F600"};
    static constexpr QStringView punctuation = u",.;:!?-";
    std::minstd_rand rng(1251);
    const auto next = [&rng](unsigned bound) { return static_cast<unsigned>(rng() % bound); };

    QString text;
    text.reserve(static_cast<qsizetype>(kind.utf8Size * 6 / 10));
    std::size_t size = 0;
    qsizetype lineStart = 0;
    const auto add = [&](QStringView s) {
        text += s;
        size += Utf8Size(s);
    };
    while (size < kind.utf8Size) {
        const unsigned length = 2 + next(11);
        for (unsigned i = 0; i < length; ++i) {
            char16_t letter = static_cast<char16_t>(u'а' + next(32));
            if (next(64) == 0)
                letter = u'ё';
            if (i == 0 && next(8) == 0)
                letter = static_cast<char16_t>(letter == u'ё' ? u'Ё' : letter - 0x20);
            add(QStringView(&letter, 1));
        }
        if (kind.foreign && next(8) == 0)
            add(foreign[next(foreign.size())]);
        if (next(6) == 0)
            add(punctuation.sliced(next(punctuation.size()), 1));
        if (!kind.oneLine && text.size() - lineStart >= 64 + next(12)) {
            add(kind.crlf ? u"\r\n" : u"\n");
            lineStart = text.size();
        } else {
            add(u" ");
        }
    }
    return text;
}

// The text of one kind at a time, made when first asked for.
const QString& TextOf(const TextKind& kind)
{
    static const char* made = nullptr;
    static QString text;
    if (made != kind.name) {
        text = QString();
        text = MakeText(kind);
        made = kind.name;
    }
    return text;
}

void Offer(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Triggers a command as its key or menu item does, then lets the window
// handle the events that the command left, its repaint among them.
void Run(QAction* command)
{
    command->trigger();
    QCoreApplication::processEvents();
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU seconds that the process spends in work(): the window's own work,
// without the waits that other programs on a busy machine would add to the
// time on the clock. On an idle machine the two agree, as the window does
// all its work on one thread and waits for nothing.
template <typename Work>
double CpuSecondsOf(Work work)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double start = now();
    work();
    return now() - start;
}

// The window of the in-process measures, built as start-up builds it.
TForm1* Form = nullptr;

// Empties the field and its undo history, so that every measure starts
// from the same state, with mode `mode` selected.
void Reset(int mode = 0)
{
    Form->Memo1->clear();
    if (Form->RecodeMode() != mode)
        Form->RG1->item(mode)->click();
    QCoreApplication::processEvents();
}

// The baselines: take, and take followed by return.
void Take(benchmark::State& state, const TextKind& kind, bool thenReturn)
{
    for (auto _ : state) {
        Reset();
        Offer(TextOf(kind));
        state.SetIterationTime(CpuSecondsOf([thenReturn] {
            Run(Form->Clipboard2);
            if (thenReturn)
                Run(Form->Clipboard3);
        }));
    }
}

void F5(benchmark::State& state, const TextKind& kind, int mode)
{
    for (auto _ : state) {
        Reset(mode);
        Offer(TextOf(kind));
        state.SetIterationTime(CpuSecondsOf([] { Run(Form->N2); }));
    }
}

// A pass over the field after take: F4 (mode 0), encrypt, or decrypt of
// the encrypted text.
enum class Pass { Recode, Encrypt, Decrypt };

void PassAfterTake(benchmark::State& state, const TextKind& kind, Pass pass)
{
    for (auto _ : state) {
        Reset();
        Offer(TextOf(kind));
        Run(Form->Clipboard2);
        if (pass == Pass::Decrypt)
            Run(Form->N16);
        QAction* command = pass == Pass::Recode ? Form->KOI8RWINDOWS1 : pass == Pass::Encrypt ? Form->N16 : Form->N17;
        state.SetIterationTime(CpuSecondsOf([command] { Run(command); }));
    }
}

// One key typed into the middle line of the taken text, with its repaint.
void TypeKey(benchmark::State& state, const TextKind& kind)
{
    Reset();
    Offer(TextOf(kind));
    Run(Form->Clipboard2);
    const Glyphmill::TextModel& model = Form->Memo1->textModel();
    const qsizetype line = model.lineCount() / 2;
    Form->Memo1->setCursorPosition(Glyphmill::TextPoint{line, model.lineLength(line) / 2});
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.SetIterationTime(CpuSecondsOf([] {
            QTest::keyClick(Form->Memo1, Qt::Key_X);
            QCoreApplication::processEvents();
        }));
    }
}

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLong();
    return -1;
}

// Runs in a process of its own, so that no earlier text counts: builds the
// program, offers the text, resets the peak, presses F5 (mode 0) `presses`
// times and prints the text's UTF-8 size, the resident memory before F5 and
// the peak, in KiB.
int PeakMemoryChild(std::size_t kindIndex, int presses)
{
    Program program = StartProgram();
    program.Form1->show();
    QCoreApplication::processEvents();
    std::size_t size = 0;
    {
        const QString text = MakeText(Kinds.at(kindIndex));
        size = Utf8Size(text);
        Offer(text);
    }
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return 1;
    clearRefs.close();
    const long before = StatusKiB("VmRSS");
    for (int i = 0; i < presses; ++i)
        Run(program.Form1->N2);
    const long peak = StatusKiB("VmHWM");
    std::printf("%zu %ld %ld\n", size / 1024, before, peak);
    std::fflush(stdout);
    // Tearing the field down is no part of the measure.
    std::_Exit(0);
}

// Repeated F5 on the same text: each press keeps the text it replaced for
// undo, as far as the field's undo history allows.
constexpr int RepeatedPresses = 5;

void PeakMemory(benchmark::State& state, std::size_t kindIndex, int presses)
{
    for (auto _ : state) {
        QProcess child;
        const auto start = Clock::now();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"), QString::number(kindIndex), QString::number(presses)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.SetIterationTime(SecondsSince(start));
        const QList<QByteArray> figures = child.readAllStandardOutput().simplified().split(' ');
        if (figures.size() != 3) {
            state.SkipWithError("the measuring process printed no figures");
            return;
        }
        const double size = figures[0].toDouble();
        state.counters["before_x"] = figures[1].toDouble() / size;
        state.counters["peak_x"] = figures[2].toDouble() / size;
        state.counters["peak_MiB"] = figures[2].toDouble() / 1024;
    }
}

// A private X server for the start-up measure, and a connection to it that
// watches top-level windows being mapped and the screen being drawn on. The
// drawing is watched on the root window, which sees its children's too, and
// from before the program starts, so that no first paint goes unseen.
class XServer {
public:
    XServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        int n = 90;
        while (n < 200 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))))
            ++n;
        const QString display = QStringLiteral(":%1").arg(n);
        server_.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        const auto start = Clock::now();
        while (dpy_ == nullptr && SecondsSince(start) < 10 && server_.state() != QProcess::NotRunning) {
            QTest::qSleep(50);
            dpy_ = XOpenDisplay(display.toLatin1().constData());
        }
        int damageError = 0;
        if (dpy_ == nullptr || !XDamageQueryExtension(dpy_, &damageEvent_, &damageError)) {
            if (dpy_ != nullptr)
                XCloseDisplay(dpy_);
            dpy_ = nullptr;
            return;
        }
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XDamageCreate(dpy_, DefaultRootWindow(dpy_), XDamageReportRawRectangles);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display);
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    ~XServer()
    {
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
        server_.terminate();
        server_.waitForFinished(5000);
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ready() const { return dpy_ != nullptr; }

    // Milliseconds from starting the program to the first paint of its
    // first top-level window, the first drawing after the map (the toolkit
    // leaves a new window's background to its own paint); -1 when none is
    // painted within ten seconds.
    double millisecondsToWindow(const QString& program, const QStringList& arguments = {})
    {
        XSync(dpy_, True); // forget what earlier programs left in the queue
        QProcess child;
        child.setProcessEnvironment(environment_);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        const auto start = Clock::now();
        child.start(program, arguments);
        double ms = -1;
        bool mapped = false;
        while (ms < 0 && SecondsSince(start) < 10) {
            while (ms < 0 && XPending(dpy_) > 0) {
                XEvent event;
                XNextEvent(dpy_, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    mapped = true;
                else if (event.type == damageEvent_ + XDamageNotify && mapped)
                    ms = SecondsSince(start) * 1000;
            }
            pollfd connection{ConnectionNumber(dpy_), POLLIN, 0};
            if (ms < 0)
                poll(&connection, 1, 10);
        }
        child.terminate();
        if (!child.waitForFinished(5000))
            child.kill();
        child.waitForFinished(5000);
        return ms;
    }

private:
    QProcess server_;
    Display* dpy_ = nullptr;
    int damageEvent_ = 0;
    QProcessEnvironment environment_;
};

std::unique_ptr<XServer> Xvfb;

// Each repetition starts Glyphmill, the minimal window and the minimal
// window with one label, in turns first, and reports Glyphmill's time; all
// three go into the counters.
void Startup(benchmark::State& state)
{
    const QString glyphmillProgram = QStringLiteral(GLYPHMILL_PROGRAM);
    const QString minimalProgram = QStringLiteral(MINIMAL_WINDOW_PROGRAM);
    const QStringList label = {QStringLiteral("--label")};
    if (!Xvfb) {
        Xvfb = std::make_unique<XServer>();
        if (Xvfb->ready()) { // the first start of each fills the caches
            Xvfb->millisecondsToWindow(glyphmillProgram);
            Xvfb->millisecondsToWindow(minimalProgram);
        }
    }
    if (!Xvfb->ready()) {
        state.SkipWithError("no Xvfb to start the programs under");
        return;
    }
    static int first = 0;
    for (auto _ : state) {
        std::array<double, 3> ms{};
        for (int k = 0; k < 3; ++k) {
            const int which = (first + k) % 3;
            ms[std::size_t(which)] = which == 0 ? Xvfb->millisecondsToWindow(glyphmillProgram)
                                     : which == 1 ? Xvfb->millisecondsToWindow(minimalProgram)
                                                  : Xvfb->millisecondsToWindow(minimalProgram, label);
        }
        first = (first + 1) % 3;
        if (ms[0] < 0 || ms[1] < 0 || ms[2] < 0) {
            state.SkipWithError("a program showed no window");
            return;
        }
        state.SetIterationTime(ms[0] / 1000);
        state.counters["glyphmill_ms"] = ms[0];
        state.counters["minimal_ms"] = ms[1];
        state.counters["label_ms"] = ms[2];
    }
}

// The machine's speed in the same run: memcpy of 16 MiB.
void Memcpy(benchmark::State& state)
{
    const std::vector<char> from(16 * MiB, 'x');
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}

// The median of every benchmark: its time in ms and its counters.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double ms = 0;
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || run.repetitions > 1))
                continue;
            Figures& f = medians[run.run_name.function_name];
            f.ms = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                f.counters[name] = counter.value;
        }
    }

    // The figure of a benchmark, or 0 when it did not run.
    double ms(const std::string& name) const
    {
        const auto it = medians.find(name);
        return it == medians.end() ? 0 : it->second.ms;
    }
    double counter(const std::string& name, const std::string& counter) const
    {
        const auto it = medians.find(name);
        if (it == medians.end())
            return 0;
        const auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? 0 : c->second;
    }

    std::map<std::string, Figures> medians;
};

std::string Name(const char* what, const TextKind& kind)
{
    return std::string(what) + "/" + kind.name;
}

std::string F5Name(int mode, const TextKind& kind)
{
    return "F5/" + std::to_string(mode) + "/" + kind.name;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// A ratio with a star when it misses its target; blank when not measured.
void PrintRatio(double ratio, double target)
{
    if (ratio <= 0)
        std::printf(" %8s", "-");
    else
        std::printf(" %7.2f%c", ratio, ratio > target ? '*' : ' ');
}

void PrintTable(const MedianReporter& r)
{
    const double memcpyBytesPerSecond = r.counter("Memcpy", "bytes_per_second");
    std::printf("\nGlyphmill on big clipboard texts: medians of one run, CPU time; * misses its target\n");
    std::printf("memcpy in the same run: %.2f GB/s\n\n", memcpyBytesPerSecond / 1e9);
    std::printf("%-14s %9s |%-44s | %8s |%-26s | %8s %8s %8s | %7s\n", "text", "take+ret",
                " F5 / (take + return), target <= 1.3", "take", " / take, target <= 1.0", "peak", "peak",
                "after 5", "key");
    std::printf("%-14s %9s |", "", "ms");
    for (const char* mode : ModeNames)
        std::printf(" %8s", mode);
    std::printf(" | %8s | %8s %8s %8s | %8s %8s %8s | %7s\n", "ms", "F4", "encrypt", "decrypt", "MiB", "x size",
                "x size", "ms");
    for (const TextKind& kind : Kinds) {
        const double takeReturn = r.ms(Name("TakeReturn", kind));
        const double take = r.ms(Name("Take", kind));
        std::printf("%-14s %9.1f |", kind.name, takeReturn);
        for (int mode = 0; mode < int(ModeNames.size()); ++mode)
            PrintRatio(Ratio(r.ms(F5Name(mode, kind)), takeReturn), F5Target);
        std::printf(" | %8.1f |", take);
        for (const char* pass : {"F4", "Encrypt", "Decrypt"})
            PrintRatio(Ratio(r.ms(Name(pass, kind)), take), PassTarget);
        const std::string peak = Name("PeakMemory", kind);
        std::printf(" | %8.0f", r.counter(peak, "peak_MiB"));
        PrintRatio(r.counter(peak, "peak_x"), kind.utf8Size >= 64 * MiB ? PeakTarget : 1e9);
        PrintRatio(r.counter(Name("PeakMemoryRepeated", kind), "peak_x"), 1e9);
        const double key = r.ms(Name("TypeKey", kind));
        std::printf(" | %6.2f%c\n", key, kind.utf8Size == 16 * MiB && !kind.foreign && key > KeyTargetMs ? '*' : ' ');
    }
    const double glyphmill = r.counter("Startup", "glyphmill_ms");
    const double minimal = r.counter("Startup", "minimal_ms");
    const double label = r.counter("Startup", "label_ms");
    std::printf("\nstart-up to the window's first paint: Glyphmill %.1f ms, minimal Qt window %.1f ms, ratio",
                glyphmill, minimal);
    PrintRatio(Ratio(glyphmill, minimal), StartupTarget);
    std::printf(" (target <= 1.3)\n");
    std::printf("the minimal window with one label, which loads the fonts: %.1f ms, ratio", label);
    PrintRatio(Ratio(label, minimal), 1e9);
    std::printf("\n");
}

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* b, int repetitions, int iterations = 1)
{
    return b->Iterations(iterations)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RegisterAll()
{
    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Repetitions(5)->ReportAggregatesOnly(true);
    for (std::size_t k = 0; k < Kinds.size(); ++k) {
        const TextKind& kind = Kinds[k];
        const int n = kind.repetitions;
        Configure(benchmark::RegisterBenchmark(Name("TakeReturn", kind).c_str(), Take, kind, true), n);
        Configure(benchmark::RegisterBenchmark(Name("Take", kind).c_str(), Take, kind, false), n);
        for (int mode = 0; mode < int(ModeNames.size()); ++mode)
            Configure(benchmark::RegisterBenchmark(F5Name(mode, kind).c_str(), F5, kind, mode), n);
        Configure(benchmark::RegisterBenchmark(Name("F4", kind).c_str(), PassAfterTake, kind, Pass::Recode), n);
        Configure(benchmark::RegisterBenchmark(Name("Encrypt", kind).c_str(), PassAfterTake, kind, Pass::Encrypt), n);
        Configure(benchmark::RegisterBenchmark(Name("Decrypt", kind).c_str(), PassAfterTake, kind, Pass::Decrypt), n);
        Configure(benchmark::RegisterBenchmark(Name("TypeKey", kind).c_str(), TypeKey, kind), 3, 5);
        Configure(benchmark::RegisterBenchmark(Name("PeakMemory", kind).c_str(), PeakMemory, k, 1), 1);
        Configure(benchmark::RegisterBenchmark(Name("PeakMemoryRepeated", kind).c_str(), PeakMemory, k,
                                               RepeatedPresses),
                  1);
    }
    Configure(benchmark::RegisterBenchmark("Startup", Startup), 9);
}

} // namespace

int main(int argc, char** argv)
{
    // The window is measured without a display; the start-up measure gives
    // its programs a display of their own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return PeakMemoryChild(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));

    Program program = StartProgram();
    Form = program.Form1.get();
    Form->show();
    QCoreApplication::processEvents();

    RegisterAll();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    Xvfb.reset();
    Form->N6->trigger(); // an empty field lets the window close without a question
    return 0;
}
