// SPDX-License-Identifier: MIT
#include "conversions/ByteMap.h"

#include <cstdint>
#include <cstring>

#include "conversions/Cpu.h"

#ifdef GLYPHMILL_X86
#include <immintrin.h>
#endif

namespace Str::detail {
namespace {

using Applier = void (*)(const ByteTable&, unsigned char*, std::size_t);

// Only bytes 0x80..0xFF can change, so runs of eight bytes below 0x80 are
// skipped with one test.
void ApplyScalar(const ByteTable& table, unsigned char* data, std::size_t n)
{
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if ((word & HighBits) == 0)
            continue;
        for (std::size_t j = i; j < i + 8; ++j)
            data[j] = table[data[j]];
    }
    for (; i < n; ++i)
        data[i] = table[data[i]];
}

#ifdef GLYPHMILL_X86

// The maps are not idempotent (DOS а 0xA0 becomes 0xE0, which is DOS р), so
// the last partial block is never covered by an overlapping full one: each
// byte is looked up exactly once.

__attribute__((target("avx2")))
void ApplyAvx2(const ByteTable& table, unsigned char* data, std::size_t n)
{
    constexpr std::size_t Block = 32;
    constexpr unsigned RowSize = 16;
    if (n < Block) {
        ApplyScalar(table, data, n);
        return;
    }

    // One 16-entry lookup for each row 0x80, 0x90, ..., 0xF0 of the table
    // that differs from the identity; the four code-page maps change four.
    __m256i lookups[8];
    __m256i rowBits[8];
    int rows = 0;
    for (unsigned row = 0x80; row < 0x100; row += RowSize) {
        bool changed = false;
        for (unsigned b = row; b < row + RowSize; ++b)
            changed |= table[b] != b;
        if (!changed)
            continue;
        lookups[rows] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + row)));
        rowBits[rows] = _mm256_set1_epi8(static_cast<char>(row));
        ++rows;
    }

    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i highNibble = _mm256_set1_epi8(static_cast<char>(0xF0));
    std::size_t i = 0;
    for (; i + Block <= n; i += Block) {
        __m256i* at = reinterpret_cast<__m256i*>(data + i);
        const __m256i bytes = _mm256_loadu_si256(at);
        const __m256i low = _mm256_and_si256(bytes, lowNibble);
        const __m256i high = _mm256_and_si256(bytes, highNibble);
        __m256i result = bytes;
        for (int r = 0; r < rows; ++r) {
            const __m256i inRow = _mm256_cmpeq_epi8(high, rowBits[r]);
            result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(lookups[r], low), inRow);
        }
        _mm256_storeu_si256(at, result);
    }
    ApplyScalar(table, data + i, n - i);
}

// vpermi2b looks each byte up in the table's upper 128 entries (bit 6 picks
// the half, bits 0..5 the entry); bytes below 0x80 are masked off and keep
// their value. The tail is read and written with a byte mask.
__attribute__((target("avx512f,avx512bw,avx512vbmi")))
void ApplyAvx512Vbmi(const ByteTable& table, unsigned char* data, std::size_t n)
{
    constexpr std::size_t Block = 64;
    const __m512i upper0 = _mm512_loadu_si512(table.data() + 0x80);
    const __m512i upper1 = _mm512_loadu_si512(table.data() + 0xC0);
    std::size_t i = 0;
    for (; i + Block <= n; i += Block) {
        const __m512i bytes = _mm512_loadu_si512(data + i);
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        _mm512_storeu_si512(data + i, _mm512_mask2_permutex2var_epi8(upper0, bytes, high, upper1));
    }
    if (i < n) {
        const __mmask64 tail = (__mmask64{1} << (n - i)) - 1;
        const __m512i bytes = _mm512_maskz_loadu_epi8(tail, data + i);
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        _mm512_mask_storeu_epi8(data + i, tail, _mm512_mask2_permutex2var_epi8(upper0, bytes, high, upper1));
    }
}

#endif // GLYPHMILL_X86

Applier ApplierFor(Path path)
{
    if (!PathAvailable(path))
        return ApplyScalar;
    switch (path) {
#ifdef GLYPHMILL_X86
    case Path::Avx2:
        return ApplyAvx2;
    case Path::Avx512Vbmi:
        return ApplyAvx512Vbmi;
#endif
    default:
        return ApplyScalar;
    }
}

} // namespace

bool PathAvailable(Path path)
{
    switch (path) {
    case Path::Scalar:
        return true;
    case Path::Avx2:
        return CpuHas(CpuFeature::Avx2);
    case Path::Avx512Vbmi:
        return CpuHas(CpuFeature::Avx512Vbmi);
    }
    return false;
}

Path FastestPath()
{
    static const Path fastest = PathAvailable(Path::Avx512Vbmi) ? Path::Avx512Vbmi
        : PathAvailable(Path::Avx2)                             ? Path::Avx2
                                                                : Path::Scalar;
    return fastest;
}

void ApplyMap(const ByteTable& table, unsigned char* data, std::size_t n, Path path)
{
    ApplierFor(path)(table, data, n);
}

void ApplyMap(const ByteTable& table, unsigned char* data, std::size_t n)
{
    static const Applier fastest = ApplierFor(FastestPath());
    fastest(table, data, n);
}

} // namespace Str::detail
