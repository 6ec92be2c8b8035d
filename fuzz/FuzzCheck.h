// SPDX-License-Identifier: MIT
// The fuzzers' oracle check: a failed check prints what failed and aborts,
// which libFuzzer reports as a crash and saves the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// Marks a model's function: libFuzzer does not trace its branches and
// comparisons, which are nothing to explore and on long inputs cost more
// than the code under test.
#define FUZZ_MODEL __attribute__((no_sanitize("coverage")))

namespace Fuzz {

[[noreturn]] inline void Fail(const char* what, std::size_t at)
{
    std::fprintf(stderr, "oracle failed: %s (at %zu)\n", what, at);
    std::abort();
}

// at names the line, byte or unit concerned, where there is one.
inline void Check(bool ok, const char* what, std::size_t at = 0)
{
    if (!ok)
        Fail(what, at);
}

inline void Check(bool ok, const char* what, std::size_t line, std::size_t index)
{
    if (!ok) {
        std::fprintf(stderr, "oracle failed: %s (line %zu, byte %zu)\n", what, line, index);
        std::abort();
    }
}

} // namespace Fuzz
