// SPDX-License-Identifier: MIT
#include "conversions/Utf8Letters.h"

#include "conversions/Cpu.h"

#ifdef GLYPHMILL_X86
#include <immintrin.h>
#endif

namespace Str::detail {
namespace {

// А..п are D0 90..D0 BF, р..я are D1 80..D1 8F: the letter's place from А
// is its second byte less 0x90, plus 64 after D1.
constexpr unsigned char LeadLow = 0xD0;
constexpr unsigned char LeadHigh = 0xD1;

using Mapper = std::size_t (*)(const LetterMap&, const unsigned char*, std::size_t, unsigned char*);

// Maps the ASCII byte or the letter at in[i], if it is one; returns the
// bytes it took, 0 for anything else.
inline std::size_t MapOne(const LetterMap& map, const unsigned char* in, std::size_t n, std::size_t i,
                          unsigned char* out)
{
    const unsigned char b = in[i];
    if (b < 0x80) {
        if (out)
            out[i] = b;
        return 1;
    }
    if (i + 1 >= n)
        return 0;
    const unsigned char next = in[i + 1];
    const bool letter = (b == LeadLow && next >= 0x90 && next <= 0xBF) || (b == LeadHigh && next >= 0x80 && next <= 0x8F);
    if (!letter)
        return 0;
    if (out) {
        const unsigned place = (unsigned{next} - 0x90u + (b == LeadHigh ? 64u : 0u)) & 0x3Fu;
        out[i] = map.lead[place];
        out[i + 1] = map.trail[place];
    }
    return 2;
}

std::size_t MapScalar(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out)
{
    std::size_t i = 0;
    while (i < n) {
        const std::size_t took = MapOne(map, in, n, i, out);
        if (took == 0)
            break;
        i += took;
    }
    return i;
}

#ifdef GLYPHMILL_X86

#define GLYPHMILL_AVX2 __attribute__((target("avx2")))

// table[place] for every byte of place (0..63; other bytes give anything):
// the 16-entry row of each quarter is looked up with the place moved into
// 0x70..0x7F for its own quarter and above 0x7F, which pshufb reads as zero,
// for the others.
GLYPHMILL_AVX2
__m256i Lookup64(const __m256i (&rows)[4], __m256i place)
{
    __m256i result = _mm256_setzero_si256();
    for (int q = 0; q < 4; ++q) {
        const __m256i index = _mm256_adds_epu8(_mm256_sub_epi8(place, _mm256_set1_epi8(static_cast<char>(16 * q))),
                                               _mm256_set1_epi8(0x70));
        result = _mm256_or_si256(result, _mm256_shuffle_epi8(rows[q], index));
    }
    return result;
}

// Bytes compared as signed: ASCII is 0..7F, 80..8F is -128..-113, 90..BF
// is -112..-65. The second bytes of А..п are 90..BF, of р..я 80..8F.
GLYPHMILL_AVX2
__m256i LowTrail(__m256i v)
{
    return _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-113)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v));
}

GLYPHMILL_AVX2
__m256i HighTrail(__m256i v)
{
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(-112), v);
}

// Each byte is judged with the byte before and the byte after it, loaded
// one place off: ASCII; a lead D0 or D1 whose next byte makes a letter; or
// the second byte of such a letter. The first byte that is none of them
// ends the stretch. So a letter that a block cuts needs nothing carried
// over, and the blocks go at a fixed stride: no load waits for the
// judgement of the block before.
GLYPHMILL_AVX2
std::size_t MapAvx2(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out)
{
    constexpr std::size_t Block = 32;
    // The first character alone, so that every block has a byte before it.
    std::size_t i = n == 0 ? 0 : MapOne(map, in, n, 0, out);
    if (i == 0)
        return 0;
    bool cut = false;
    __m256i leadRows[4], trailRows[4];
    for (int q = 0; q < 4; ++q) {
        leadRows[q] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map.lead.data() + 16 * q)));
        trailRows[q] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map.trail.data() + 16 * q)));
    }
    const __m256i lowLead = _mm256_set1_epi8(static_cast<char>(LeadLow));
    const __m256i highLead = _mm256_set1_epi8(static_cast<char>(LeadHigh));
    const __m256i minusOne = _mm256_set1_epi8(-1);
    const __m256i base = _mm256_set1_epi8(static_cast<char>(0x90));
    const __m256i afterD1 = _mm256_set1_epi8(64);
    while (i + Block + 1 <= n) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 1));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 1));
        const __m256i high = _mm256_cmpeq_epi8(bytes, highLead);
        const __m256i highBefore = _mm256_cmpeq_epi8(before, highLead);
        const __m256i ascii = _mm256_cmpgt_epi8(bytes, minusOne);
        const __m256i lead = _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(bytes, lowLead), LowTrail(next)),
                                             _mm256_and_si256(high, HighTrail(next)));
        const __m256i trail = _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(before, lowLead), LowTrail(bytes)),
                                              _mm256_and_si256(highBefore, HighTrail(bytes)));
        const auto known = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(ascii, _mm256_or_si256(lead, trail))));
        if (out) {
            const __m256i leadPlace = _mm256_add_epi8(_mm256_sub_epi8(next, base), _mm256_and_si256(high, afterD1));
            const __m256i trailPlace = _mm256_add_epi8(_mm256_sub_epi8(bytes, base), _mm256_and_si256(highBefore, afterD1));
            __m256i mapped = _mm256_blendv_epi8(bytes, Lookup64(leadRows, leadPlace), lead);
            mapped = _mm256_blendv_epi8(mapped, Lookup64(trailRows, trailPlace), trail);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mapped);
        }
        if (known != 0xFFFFFFFFu)
            return i + static_cast<std::size_t>(__builtin_ctz(~known));
        cut = _mm256_movemask_epi8(lead) < 0;
        i += Block;
    }
    // The rest, from the lead of a letter that the last block cut.
    i -= cut ? 1 : 0;
    return i + MapScalar(map, in + i, n - i, out ? out + i : nullptr);
}

#undef GLYPHMILL_AVX2

#define GLYPHMILL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Whether each byte of v is in [from, from + count).
GLYPHMILL_AVX512
__mmask64 InRange(__m512i v, unsigned char from, unsigned char count)
{
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(from))),
                                  _mm512_set1_epi8(static_cast<char>(count)));
}

// As MapAvx2, 64 bytes at a time. vpermb reads the low six bits of each
// index: a second byte less 0x90 is the letter's place, after D1 too.
GLYPHMILL_AVX512
std::size_t MapAvx512(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out)
{
    constexpr std::size_t Block = 64;
    std::size_t i = n == 0 ? 0 : MapOne(map, in, n, 0, out);
    if (i == 0)
        return 0;
    bool cut = false;
    const __m512i leads = _mm512_loadu_si512(map.lead.data());
    const __m512i trails = _mm512_loadu_si512(map.trail.data());
    const __m512i lowLead = _mm512_set1_epi8(static_cast<char>(LeadLow));
    const __m512i highLead = _mm512_set1_epi8(static_cast<char>(LeadHigh));
    const __m512i base = _mm512_set1_epi8(static_cast<char>(0x90));
    while (i + Block + 1 <= n) {
        const __m512i bytes = _mm512_loadu_si512(in + i);
        const __m512i next = _mm512_loadu_si512(in + i + 1);
        const __m512i before = _mm512_loadu_si512(in + i - 1);
        const __mmask64 ascii = ~_mm512_movepi8_mask(bytes);
        const __mmask64 lead = (_mm512_cmpeq_epi8_mask(bytes, lowLead) & InRange(next, 0x90, 0x30))
            | (_mm512_cmpeq_epi8_mask(bytes, highLead) & InRange(next, 0x80, 0x10));
        const __mmask64 trail = (_mm512_cmpeq_epi8_mask(before, lowLead) & InRange(bytes, 0x90, 0x30))
            | (_mm512_cmpeq_epi8_mask(before, highLead) & InRange(bytes, 0x80, 0x10));
        const __mmask64 known = ascii | lead | trail;
        if (out) {
            __m512i mapped = _mm512_mask_permutexvar_epi8(bytes, lead, _mm512_sub_epi8(next, base), leads);
            mapped = _mm512_mask_permutexvar_epi8(mapped, trail, _mm512_sub_epi8(bytes, base), trails);
            _mm512_storeu_si512(out + i, mapped);
        }
        if (known != ~__mmask64{0})
            return i + static_cast<std::size_t>(__builtin_ctzll(~known));
        cut = (lead >> 63) != 0;
        i += Block;
    }
    i -= cut ? 1 : 0;
    return i + MapScalar(map, in + i, n - i, out ? out + i : nullptr);
}

#undef GLYPHMILL_AVX512

#endif // GLYPHMILL_X86

Mapper MapperFor(LetterPath path)
{
#ifdef GLYPHMILL_X86
    if (path == LetterPath::Avx512Vbmi && LetterPathAvailable(path))
        return MapAvx512;
    if (path == LetterPath::Avx2 && LetterPathAvailable(path))
        return MapAvx2;
#endif
    (void)path;
    return MapScalar;
}

} // namespace

bool LetterPathAvailable(LetterPath path)
{
    switch (path) {
    case LetterPath::Scalar:
        return true;
    case LetterPath::Avx2:
        return CpuHas(CpuFeature::Avx2);
    case LetterPath::Avx512Vbmi:
        return CpuHas(CpuFeature::Avx512Vbmi);
    }
    return false;
}

std::size_t MapLetters(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out,
                       LetterPath path)
{
    return MapperFor(path)(map, in, n, out);
}

std::size_t MapLetters(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out)
{
    static const Mapper fastest =
        MapperFor(LetterPathAvailable(LetterPath::Avx512Vbmi) ? LetterPath::Avx512Vbmi : LetterPath::Avx2);
    return fastest(map, in, n, out);
}

} // namespace Str::detail
