// SPDX-License-Identifier: MIT
// The repair engine's speed on a large garbled text (64 MiB of UTF-8 shown
// as Windows-1251): the decision, which reads a bounded sample and so should
// cost a small, fixed fraction of one memcpy of the text, and the whole
// repair, a linear pass compared with a plain UTF-8 decode of the same text
// and with a copy of it into a new string (what any repair that returns a
// new text pays at least: on a virtual machine, mostly its page faults).
// Every result is printed as a ratio to its baseline from the same run.
#include "repair/Repair.h"
#include "tests/repair/Garble.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t TextSize = 64u << 20;

const std::string& GarbledText()
{
    static const std::string text = [] {
        const std::string sentence =
            "Добрый день! Высылаю счёт на оплату за март, номер 2024/17. Если возникнут вопросы, звоните.\n";
        const std::string garbled = *RepairTest::Garble(sentence, RepairTest::Garblings().front());
        std::string all;
        all.reserve(TextSize + garbled.size());
        while (all.size() < TextSize)
            all += garbled;
        return all;
    }();
    return text;
}

void Memcpy(benchmark::State& state)
{
    const std::string& text = GarbledText();
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
}

// A plain UTF-8 decode to code points, the least a repair must do; the
// text holds one- and two-byte sequences only.
void Utf8Decode(benchmark::State& state)
{
    const std::string& text = GarbledText();
    std::vector<char32_t> points(text.size());
    for (auto _ : state) {
        char32_t* out = points.data();
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                *out++ = lead;
                ++i;
            } else {
                *out++ = static_cast<char32_t>((lead & 0x1F) << 6 | (text[i + 1] & 0x3F));
                i += 2;
            }
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void CopyText(benchmark::State& state)
{
    const std::string& text = GarbledText();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
}

void DecideChain(benchmark::State& state)
{
    const std::string& text = GarbledText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Glyphmill::Repair::DecideChain(text));
}

void RepairText(benchmark::State& state)
{
    const std::string& text = GarbledText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Glyphmill::Repair::RepairText(text));
}

void PrintRatios(const std::map<std::string, double>& m)
{
    const auto get = [&m](const char* name) {
        const auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nMedian times on %zu MiB as ratios\n", TextSize >> 20);
    std::printf("%-12s %10.3f ms %10.4f x memcpy\n", "DecideChain", get("DecideChain"),
                ratio(get("DecideChain"), get("Memcpy")));
    std::printf("%-12s %10.1f ms %10.2f x a plain UTF-8 decode %6.2f x a copy into a new string\n", "RepairText",
                get("RepairText"), ratio(get("RepairText"), get("Utf8Decode")),
                ratio(get("RepairText"), get("CopyText")));
}

} // namespace

int main(int argc, char** argv)
{
    GLYPHMILL_BENCH(Memcpy, "Memcpy");
    GLYPHMILL_BENCH(Utf8Decode, "Utf8Decode");
    GLYPHMILL_BENCH(CopyText, "CopyText");
    GLYPHMILL_BENCH(DecideChain, "DecideChain");
    GLYPHMILL_BENCH(RepairText, "RepairText");

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.times);
    benchmark::Shutdown();
    return 0;
}
