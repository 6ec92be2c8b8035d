// SPDX-License-Identifier: MIT
// The text model on 64 MiB of Russian text garbled as KOI8-R read as
// Windows-1251, with CR LF breaks, about a million lines: what F5 asks of it
// (take the text, run the KOI8-R pass, give the UTF-8 back) and a key typed
// into it, beside two baselines measured in the same run on the same text:
// a memcpy of its UTF-8, and QString::fromUtf8 + toUtf8 of it (the least a
// field holding the text as Unicode costs). The medians are printed as
// ratios to them at the end.
//
//   text_model_bench                 the benchmarks
//   text_model_bench --peak-memory   five F5 on the text, then the peak
//                                    memory as a multiple of its UTF-8 size
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "bench/MedianReporter.h"
#include "boundary/TextBoundary.h"
#include "conversions/Str.h"
#include "text/TextModel.h"

namespace {

using Glyphmill::TextModel;
using Glyphmill::TextPoint;

constexpr std::size_t TextSize = std::size_t{64} << 20;

// Words of an ordinary Russian text, in a fixed order that a small
// generator shuffles the same way on every run.
constexpr const char* Words[] = {
    "когда", "мы", "вернулись", "домой", "уже", "стемнело", "и", "на", "улице", "зажглись", "фонари",
    "бабушка", "поставила", "самовар", "рассказывала", "о", "деревне", "где", "прошло", "её", "детство",
    "летом", "там", "пахло", "сеном", "а", "зимой", "снег", "лежал", "до", "самых", "окон", "Ёлка",
    "стояла", "в", "углу", "комнаты", "Москва", "Петербург", "вечер", "письмо", "ответ", "—", "«дом»",
};

std::string GarbledUtf8(std::size_t size)
{
    std::uint64_t state = 0x5eed;
    const auto next = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    // Letters take two bytes of UTF-8, spaces and breaks one: this is a
    // little more than size once in UTF-8.
    const std::size_t enough = size / 10 * 6;
    std::string cp1251;
    cp1251.reserve(enough + 64);
    std::size_t lineStart = 0;
    while (cp1251.size() < enough) {
        const QString word = QString::fromUtf8(Words[next(std::size(Words))]);
        cp1251 += Glyphmill::EncodeCp1251(word, nullptr);
        if (cp1251.size() - lineStart > 28 + next(14)) {
            cp1251 += "\r\n";
            lineStart = cp1251.size();
        } else {
            cp1251 += next(9) == 0 ? ", " : " ";
        }
    }
    Str::WinToKoi(cp1251);
    std::string utf8;
    Glyphmill::AppendUtf8OfCp1251(cp1251, {}, utf8);
    utf8.resize(std::min(size, utf8.size()));
    // Cut at the end of a character.
    while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80)
        utf8.pop_back();
    if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) >= 0xC0)
        utf8.pop_back();
    utf8.shrink_to_fit();
    return utf8;
}

const std::string& Utf8Text()
{
    static const std::string text = GarbledUtf8(TextSize);
    return text;
}

const QString& Text()
{
    static const QString text = QString::fromUtf8(Utf8Text().data(), qsizetype(Utf8Text().size()));
    return text;
}

void EachLineKoiToWin(Str::TStrings& lines)
{
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines.get(i);
        Str::KoiToWin(line);
        lines.replace(i, line);
    }
}

// What F5 asks of the model: the take and the pass as one command, the
// result as UTF-8 for the clipboard.
QByteArray F5(TextModel& model, std::string_view taken)
{
    model.beginCommand();
    model.setUtf8(taken);
    model.runPass(EachLineKoiToWin, Str::BytePlaces::Kept);
    model.endCommand();
    return model.utf8();
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Utf8Text().size()));
}

void Memcpy(benchmark::State& state)
{
    const std::string& text = Utf8Text();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void QStringRoundTrip(benchmark::State& state)
{
    const std::string& text = Utf8Text();
    for (auto _ : state) {
        const QString unicode = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const QByteArray back = unicode.toUtf8();
        benchmark::DoNotOptimize(back.constData());
    }
    SetBytes(state);
}

void SetText(benchmark::State& state)
{
    TextModel model;
    model.setHistoryBudget(0);
    for (auto _ : state) {
        model.setText(Text());
        benchmark::DoNotOptimize(model.lineCount());
        model.clearHistory();
    }
    SetBytes(state);
}

void SetUtf8(benchmark::State& state)
{
    TextModel model;
    model.setHistoryBudget(0);
    for (auto _ : state) {
        model.setUtf8(Utf8Text());
        benchmark::DoNotOptimize(model.lineCount());
        model.clearHistory();
    }
    SetBytes(state);
}

void Utf8(benchmark::State& state)
{
    TextModel model;
    model.setText(Text());
    for (auto _ : state) {
        const QByteArray utf8 = model.utf8();
        benchmark::DoNotOptimize(utf8.data());
    }
    SetBytes(state);
}

void TakePassUtf8(benchmark::State& state)
{
    TextModel model;
    for (auto _ : state) {
        const QByteArray utf8 = F5(model, Utf8Text());
        benchmark::DoNotOptimize(utf8.data());
    }
    SetBytes(state);
}

// One key typed mid-line in the middle of the text, and taken back: the
// typing step, its undo, and the offset and the stretch of the line that
// the view asks for after each.
void KeyTyped(TextModel& model, benchmark::State& state)
{
    const qsizetype line = model.lineCount() / 2;
    const TextPoint at{line, model.lineLength(line) / 2};
    for (auto _ : state) {
        const TextPoint caret = model.replace(at, at, u"ж", Glyphmill::EditKind::Typing);
        benchmark::DoNotOptimize(model.offsetOf(caret));
        benchmark::DoNotOptimize(model.text({caret.line, caret.column - 100}, {caret.line, caret.column + 100}));
        model.undo();
        benchmark::DoNotOptimize(model.offsetOf(at));
    }
}

void KeyInBigText(benchmark::State& state)
{
    TextModel model;
    model.setText(Text());
    KeyTyped(model, state);
}

// The first 4 Mi characters of the text as one line.
QString OneLongLine()
{
    QString line = Text().left(4 << 20);
    return line.replace(u'\r', u' ').replace(u'\n', u' ');
}

void KeyInOneLongLine(benchmark::State& state)
{
    TextModel model;
    model.setText(OneLongLine());
    KeyTyped(model, state);
}

// Keys typed on one after another into the line: the typing step goes on.
void KeysOnInOneLongLine(benchmark::State& state)
{
    TextModel model;
    model.setText(OneLongLine());
    TextPoint caret{0, model.lineLength(0) / 2};
    for (auto _ : state) {
        caret = model.replace(caret, caret, u"ж", Glyphmill::EditKind::Typing);
        benchmark::DoNotOptimize(model.text({caret.line, caret.column - 100}, {caret.line, caret.column + 100}));
    }
}

void PrintRatios(const MedianReporter& reporter)
{
    const auto get = [](const std::map<std::string, double>& m, const char* name) {
        const auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    };
    const double memcpyTime = get(reporter.times, "Memcpy");
    const double roundTripTime = get(reporter.times, "QStringRoundTrip");
    std::printf("\nMedians on %.1f MiB of UTF-8 as ratios of time (memcpy %.1f ms, "
                "QString::fromUtf8 + toUtf8 %.1f ms)\n",
                double(Utf8Text().size()) / (1 << 20), memcpyTime, roundTripTime);
    std::printf("%-20s %10s %10s %14s\n", "", "ms", "x memcpy", "x QString trip");
    for (const char* name : {"SetText", "SetUtf8", "Utf8", "TakePassUtf8"}) {
        const double t = get(reporter.times, name);
        std::printf("%-20s %10.1f %10.1f %14.2f\n", name, t, t / memcpyTime, t / roundTripTime);
    }
}

std::size_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::strlen(field)));
    }
    return 0;
}

// Five F5 on the same text, as the window makes them: the UTF-8 received
// from the clipboard into a buffer of its own, taken into the model and
// let go, the pass, and the result given out as UTF-8 and dropped. Prints
// the peak of the process above what it held before the first F5 (the other
// program's copy of the text), and what the model holds afterwards, its
// text and its history, as multiples of the text's UTF-8 size.
int PeakMemory()
{
    const double size = double(Utf8Text().size());
    const auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd; // in use, from the heap and mapped apart
    };
    malloc_trim(0);
    // Writing 5 to clear_refs starts VmHWM afresh from the present VmRSS.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t rssBefore = StatusKiB("VmRSS:");
    const std::size_t heldBefore = heap();
    {
        TextModel model;
        for (int i = 0; i < 5; ++i) {
            model.beginCommand();
            {
                const std::string received = Utf8Text();
                model.setUtf8(received);
            }
            model.runPass(EachLineKoiToWin, Str::BytePlaces::Kept);
            model.endCommand();
            const QByteArray given = model.utf8();
            benchmark::DoNotOptimize(given.data());
        }
        const double held = double(heap() - heldBefore);
        const double peak = double(StatusKiB("VmHWM:") - rssBefore) * 1024;
        int undoable = 0;
        while (model.canUndo()) {
            model.undo();
            ++undoable;
        }
        std::printf("text: %.1f MiB of UTF-8, %lld lines\n", size / (1 << 20), static_cast<long long>(model.lineCount()));
        std::printf("after five F5 the model holds %.2fx the text, its history %lld characters in %d undo steps\n",
                    held / size, static_cast<long long>(model.historySize()), undoable);
        std::printf("peak of the five F5 (the received UTF-8, the model, the UTF-8 given out): %.2fx the text\n",
                    peak / size);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak-memory") == 0)
            return PeakMemory();
    }
    GLYPHMILL_BENCH(Memcpy, "Memcpy");
    GLYPHMILL_BENCH(QStringRoundTrip, "QStringRoundTrip");
    GLYPHMILL_BENCH(SetText, "SetText");
    GLYPHMILL_BENCH(SetUtf8, "SetUtf8");
    GLYPHMILL_BENCH(Utf8, "Utf8");
    GLYPHMILL_BENCH(TakePassUtf8, "TakePassUtf8");
    GLYPHMILL_BENCH(KeyInBigText, "KeyInBigText")->Unit(benchmark::kMicrosecond);
    GLYPHMILL_BENCH(KeyInOneLongLine, "KeyInOneLongLine")->Unit(benchmark::kMicrosecond);
    GLYPHMILL_BENCH(KeysOnInOneLongLine, "KeysOnInOneLongLine")->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
