// SPDX-License-Identifier: MIT
// Speed of the conversion unit on 16 MiB of Windows-1251 Russian text, with
// the baselines measured in the same run on the same buffer: memcpy (the
// limit of a byte-for-byte pass), glibc's iconv KOI8-R -> Windows-1251 and
// ICU's Russian-Latin/BGN transliterator. Every result is printed as a ratio
// of medians to them at the end.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/MedianReporter.h"
#include "conversions/Str.h"

namespace {

// One Windows-1251 text is generated on first use and shared by the benchmark functions, which
// prepare their inputs before the timed loop and report bytes per second. main registers them
// under string names and runs them with a MedianReporter, which collects the median rates under
// those same names. PrintRatios then looks the rates up by name, so a name changed in main must be
// changed there too, or its row prints zeros.
constexpr std::size_t TextSize = 16u << 20;
constexpr std::size_t CipherLines = 200000;

// A small deterministic generator, so every run measures the same text.
class Lcg {
public:
    std::uint32_t next(std::uint32_t bound)
    {
        // The unsigned state wraps modulo 2^64 by design. The low bits of such a generator repeat
        // after short periods, so the shift keeps the top 31 bits. The bound must not be zero.
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 0x5eed;
};

// Words of 2 to 12 Russian letters (now and then a capital), punctuation,
// and a CR LF break every ~70 bytes.
std::string RussianText(std::size_t size)
{
    static const char punctuation[] = ",.;:!?-";
    Lcg rng;
    std::string text;
    text.reserve(size + 16);
    std::size_t lineStart = 0;
    while (text.size() < size) {
        const std::uint32_t length = 2 + rng.next(11);
        for (std::uint32_t i = 0; i < length; ++i) {
            const bool capital = i == 0 && rng.next(8) == 0;
            // Windows-1251 holds the capitals at 0xC0 to 0xDF and the small letters at 0xE0 to
            // 0xFF, so adding 0 to 31 stays within one case. The letter ё lies outside both ranges
            // and does not occur.
            text += static_cast<char>((capital ? 0xC0 : 0xE0) + rng.next(32));
        }
        // The subtracted 1 keeps the string's terminating NUL out of the choice.
        if (rng.next(6) == 0)
            text += punctuation[rng.next(sizeof punctuation - 1)];
        // The threshold, 64 to 75 bytes, is drawn anew after each word, and breaks fall only
        // between words.
        if (text.size() - lineStart >= 64 + rng.next(12)) {
            text += "\r\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    // The last round can overshoot by up to 14 bytes: from size - 1, a 12-letter word, one mark
    // and CR LF. The 16 spare bytes reserved above cover that, and the cut may split a word or a
    // break.
    text.resize(size);
    return text;
}

const std::string& Text()
{
    static const std::string text = RussianText(TextSize);
    return text;
}

// Lines come without their CR LF. A break at the very end adds no empty last line, and empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text, std::size_t limit = SIZE_MAX)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < limit) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void Memcpy(benchmark::State& state)
{
    const std::string& src = Text();
    std::string dst(src.size(), '\0');
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Together with the line above, this makes the compiler treat the copy as observed, so it
        // cannot drop the repeated memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

// Pass converts in place and the text is not restored between iterations, so no copy is timed, but
// from the second iteration on the input is the previous output.
template <void (*Pass)(std::string&)>
void CodePagePass(benchmark::State& state)
{
    std::string text = Text();
    for (auto _ : state) {
        Pass(text);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void IconvKoiToWin(benchmark::State& state)
{
    std::string koi = Text();
    Str::WinToKoi(koi);
    // Both encodings use one byte per character, so an output as long as the input is enough.
    std::string out(koi.size(), '\0');
    iconv_t cd = iconv_open("CP1251", "KOI8-R");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no KOI8-R -> CP1251");
        return;
    }
    for (auto _ : state) {
        // iconv advances both pointers and counts down both sizes, so they are set afresh for each
        // iteration; otherwise the second would find no input left.
        char* in = koi.data();
        std::size_t inLeft = koi.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(koi.size()));
}

void TranslitShortLines(benchmark::State& state)
{
    const std::vector<std::string> lines = SplitLines(Text());
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size();
    std::string scratch;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // TranslitLine changes its argument, so each line is copied first. The copy is part of
            // the measured time, while reusing scratch avoids a new buffer per line.
            scratch = line;
            Str::TranslitLine(scratch);
            benchmark::DoNotOptimize(scratch.data());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void TranslitOneLongLine(benchmark::State& state)
{
    std::string line = Text();
    // Each break byte becomes one space, which keeps the length at 16 MiB.
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::string scratch;
    for (auto _ : state) {
        scratch = line;
        Str::TranslitLine(scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}

void IcuTranslit(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> translit(
        icu::Transliterator::createInstance("Russian-Latin/BGN", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no Russian-Latin/BGN");
        return;
    }
    // ICU is slow: a 1 MiB slice of the same text, measured per byte.
    const std::string slice = Text().substr(0, 1u << 20);
    // Decoding to UTF-16 happens before the timed loop. The rate below still counts the one-byte
    // source characters, so it compares directly with the TranslitLine rates.
    const icu::UnicodeString source(slice.data(), std::int32_t(slice.size()), "windows-1251");
    for (auto _ : state) {
        icu::UnicodeString text = source;
        translit->transliterate(text);
        benchmark::DoNotOptimize(text.getBuffer());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(slice.size()));
}

void CryptLines(benchmark::State& state)
{
    Str::TStringList lines(SplitLines(Text(), CipherLines));
    std::size_t bytes = 0;
    for (const std::string& line : lines.lines())
        bytes += line.size();
    bool decrypt = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Str::CryptLines(decrypt, true, lines));
        // The direction flips each time, so a decrypting iteration works on the lines the previous
        // one encrypted. The rate therefore mixes both directions.
        decrypt = !decrypt;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void PrintRatios(const std::map<std::string, double>& m)
{
    const auto get = [&m](const char* name) {
        const auto it = m.find(name);
        // A benchmark that was filtered out or skipped has no rate and reads as 0; ratio then also
        // gives 0 instead of dividing by it. With rates of 8 and 10 GB/s, ratio gives 0.80.
        return it == m.end() ? 0.0 : it->second;
    };
    const double memcpyRate = get("Memcpy");
    const double iconvRate = get("IconvKoiToWin");
    const double icuRate = get("IcuTranslit");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

    std::printf("\nMedians as ratios (memcpy %.2f GB/s, iconv %.3f GB/s, ICU %.4f GB/s)\n",
                memcpyRate / 1e9, iconvRate / 1e9, icuRate / 1e9);
    std::printf("%-22s %10s %10s %12s %12s\n", "pass", "GB/s", "x memcpy", "x iconv", "x ICU");
    for (const char* name : {"WinToKoi", "KoiToWin", "WinToDos", "DosToWin"}) {
        // The empty strings in these rows fill the columns of baselines that do not apply, keeping
        // the table aligned.
        const double r = get(name);
        std::printf("%-22s %10.2f %10.2f %12.1f %12s\n", name, r / 1e9, ratio(r, memcpyRate),
                    ratio(r, iconvRate), "");
    }
    for (const char* name : {"TranslitShortLines", "TranslitOneLongLine"}) {
        const double r = get(name);
        std::printf("%-22s %10.2f %10.3f %12s %12.1f\n", name, r / 1e9, ratio(r, memcpyRate), "",
                    ratio(r, icuRate));
    }
    const double crypt = get("CryptLines");
    std::printf("%-22s %10.2f %10.3f\n", "CryptLines", crypt / 1e9, ratio(crypt, memcpyRate));
}

} // namespace

int main(int argc, char** argv)
{
    GLYPHMILL_BENCH(Memcpy, "Memcpy");
    GLYPHMILL_BENCH(CodePagePass<Str::WinToKoi>, "WinToKoi");
    GLYPHMILL_BENCH(CodePagePass<Str::KoiToWin>, "KoiToWin");
    GLYPHMILL_BENCH(CodePagePass<Str::WinToDos>, "WinToDos");
    GLYPHMILL_BENCH(CodePagePass<Str::DosToWin>, "DosToWin");
    GLYPHMILL_BENCH(IconvKoiToWin, "IconvKoiToWin");
    GLYPHMILL_BENCH(TranslitShortLines, "TranslitShortLines");
    GLYPHMILL_BENCH(TranslitOneLongLine, "TranslitOneLongLine");
    GLYPHMILL_BENCH(IcuTranslit, "IcuTranslit");
    GLYPHMILL_BENCH(CryptLines, "CryptLines");

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The rates are filled in while the benchmarks run, so the table can only be printed after
    // that call.
    PrintRatios(reporter.rates);
    benchmark::Shutdown();
    return 0;
}
