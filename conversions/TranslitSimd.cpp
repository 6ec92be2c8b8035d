// SPDX-License-Identifier: MIT
#include "conversions/TranslitSimd.h"

#include "conversions/Cpu.h"
#include "conversions/TranslitTable.h"
#include "conversions/Words.h"

#include <cstdint>
#include <memory>

#ifdef GLYPHMILL_X86
#include <immintrin.h>
#endif

namespace Str::detail {
namespace {

constexpr unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// A long text is counted through a histogram: a sum of lengths looked up
// byte by byte gets vectorised into a slow emulated gather.
std::size_t LatinRoomScalar(const char* in, std::size_t n)
{
    constexpr std::size_t HistogramFrom = 4096;
    const char* const last = in + n;
    std::size_t room = 2;
    if (n < HistogramFrom) {
        for (; in != last; ++in) {
            room += TranslitMap[Byte(*in)].length;
        }
        return room;
    }
    std::array<std::size_t, 256> histogram{};
    for (; in != last; ++in) {
        ++histogram[Byte(*in)];
    }
    for (std::size_t c = 0; c < histogram.size(); ++c) {
        room += histogram[c] * TranslitMap[c].length;
    }
    return room;
}

// A space leaves its Latin text (itself) minus one when the byte before was a
// space too. Computing the advance instead of branching keeps word
// boundaries free of mispredictions.
char* PutLatinLineScalar(const char* in, std::size_t n, char* out)
{
    std::size_t afterSpace = 1; // a space at the start leaves nothing
    for (const char* const last = in + n; in != last; ++in) {
        const unsigned char c = Byte(*in);
        const std::size_t space = c == 0x20 ? 1 : 0;
        out = PutLatin(c, out) - (space & afterSpace);
        afterSpace = space;
    }
    return out;
}

#ifdef GLYPHMILL_X86

using Column = std::array<unsigned char, 128>;

// Bytes below 0x80 stand for themselves; the vector path looks up only the
// upper half of TranslitMap, split into the columns below. A Latin byte of 0
// marks a text too short to have it.
constexpr bool HighTextsMarkTheirLength()
{
    for (std::size_t b = 0; b < TranslitMap.size(); ++b) {
        const LatinText& text = TranslitMap[b];
        const bool ok = b < 0x80 ? text.length == 1 && Byte(text.bytes[0]) == b
                                 : (text.bytes[0] != '\0') == (text.length >= 1)
                && (text.bytes[1] != '\0') == (text.length == 2);
        if (!ok) {
            return false;
        }
    }
    return true;
}
static_assert(HighTextsMarkTheirLength(), "no Latin text holds a 0 byte");

enum class Part { FirstByte, SecondByte, Length };

constexpr Column HighColumn(Part part)
{
    Column column{};
    for (std::size_t i = 0; i < column.size(); ++i) {
        const LatinText& text = TranslitMap[0x80 + i];
        column[i] = part == Part::FirstByte ? Byte(text.bytes[0])
            : part == Part::SecondByte      ? Byte(text.bytes[1])
                                            : text.length;
    }
    return column;
}

constexpr Column HighFirstBytes = HighColumn(Part::FirstByte);
constexpr Column HighSecondBytes = HighColumn(Part::SecondByte);
constexpr Column HighLengths = HighColumn(Part::Length);

// vpermi2b indices that interleave two vectors of 64 bytes, a and b, byte by
// byte: a0 b0 a1 b1 ... from byte `from` of each (b's bytes are 64..127).
constexpr std::array<unsigned char, 64> Interleave(unsigned from)
{
    std::array<unsigned char, 64> index{};
    for (unsigned i = 0; i < 32; ++i) {
        index[2 * i] = static_cast<unsigned char>(from + i);
        index[2 * i + 1] = static_cast<unsigned char>(64 + from + i);
    }
    return index;
}

constexpr std::array<unsigned char, 64> InterleaveLow = Interleave(0);
constexpr std::array<unsigned char, 64> InterleaveHigh = Interleave(32);

constexpr std::size_t Block = 64;

// The bytes i.. of a text of n bytes that a block starting at i covers; the
// tail block is read with this mask, so nothing past the end is touched.
__mmask64 BlockMask(std::size_t i, std::size_t n)
{
    return n - i >= Block ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
}

#define GLYPHMILL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

GLYPHMILL_AVX512
__m512i LoadColumn(const Column& column, std::size_t half)
{
    return _mm512_loadu_si512(column.data() + half * Block);
}

// Writes the candidates that keep marks, in order, and nothing else.
// vpcompressb into a register and a masked store: storing straight from
// vpcompressb is microcoded and slow on some processors.
GLYPHMILL_AVX512
char* Pack(__m512i candidates, __mmask64 keep, char* out)
{
    const unsigned kept = static_cast<unsigned>(__builtin_popcountll(keep));
    const __mmask64 written = kept == Block ? ~__mmask64{0} : (__mmask64{1} << kept) - 1;
    _mm512_mask_storeu_epi8(out, written, _mm512_maskz_compress_epi8(keep, candidates));
    return out + kept;
}

// A byte's first Latin byte is kept unless its text is empty or it is a
// space after a space; the second one when the text has two bytes. The 64
// first and 64 second bytes are interleaved into 128 candidates, and each
// half is packed on its own.
GLYPHMILL_AVX512
char* PutLatinLineAvx512(const char* in, std::size_t n, char* out)
{
    const __m512i first0 = LoadColumn(HighFirstBytes, 0);
    const __m512i first1 = LoadColumn(HighFirstBytes, 1);
    const __m512i second0 = LoadColumn(HighSecondBytes, 0);
    const __m512i second1 = LoadColumn(HighSecondBytes, 1);
    const __m512i toLow = _mm512_loadu_si512(InterleaveLow.data());
    const __m512i toHigh = _mm512_loadu_si512(InterleaveHigh.data());
    const __m512i space = _mm512_set1_epi8(' ');

    __mmask64 afterSpace = 1; // a space at the start leaves nothing
    for (std::size_t i = 0; i < n; i += Block) {
        const __mmask64 valid = BlockMask(i, n);
        const __m512i bytes = _mm512_maskz_loadu_epi8(valid, in + i);
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        // Bytes below 0x80 keep their value as their first Latin byte.
        const __m512i first = _mm512_mask2_permutex2var_epi8(first0, bytes, high, first1);
        const __m512i second = _mm512_maskz_permutex2var_epi8(high, second0, bytes, second1);

        const __mmask64 spaces = _mm512_cmpeq_epi8_mask(bytes, space);
        const __mmask64 repeated = spaces & ((spaces << 1) | afterSpace);
        afterSpace = spaces >> (Block - 1);
        const __mmask64 keepFirst = valid & ~repeated & (~high | _mm512_test_epi8_mask(first, first));
        const __mmask64 keepSecond = _mm512_test_epi8_mask(second, second);

        const __m512i keepFirstBytes = _mm512_movm_epi8(keepFirst);
        const __m512i keepSecondBytes = _mm512_movm_epi8(keepSecond);
        out = Pack(_mm512_permutex2var_epi8(first, toLow, second),
                   _mm512_movepi8_mask(_mm512_permutex2var_epi8(keepFirstBytes, toLow, keepSecondBytes)),
                   out);
        out = Pack(_mm512_permutex2var_epi8(first, toHigh, second),
                   _mm512_movepi8_mask(_mm512_permutex2var_epi8(keepFirstBytes, toHigh, keepSecondBytes)),
                   out);
    }
    return out;
}

GLYPHMILL_AVX512
std::size_t LatinRoomAvx512(const char* in, std::size_t n)
{
    const __m512i lengths0 = LoadColumn(HighLengths, 0);
    const __m512i lengths1 = LoadColumn(HighLengths, 1);
    const __m512i one = _mm512_set1_epi8(1);
    __m512i sums = _mm512_setzero_si512();
    for (std::size_t i = 0; i < n; i += Block) {
        const __mmask64 valid = BlockMask(i, n);
        const __m512i bytes = _mm512_maskz_loadu_epi8(valid, in + i);
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        const __m512i lengths = _mm512_maskz_mov_epi8(
            valid, _mm512_mask_blend_epi8(high, one, _mm512_permutex2var_epi8(lengths0, bytes, lengths1)));
        sums = _mm512_add_epi64(sums, _mm512_sad_epu8(lengths, _mm512_setzero_si512()));
    }
    // Summed through memory: GCC 12 warns about _mm512_reduce_add_epi64.
    std::array<std::uint64_t, 8> parts;
    _mm512_storeu_si512(parts.data(), sums);
    std::size_t room = 2;
    for (const std::uint64_t part : parts) {
        room += static_cast<std::size_t>(part);
    }
    return room;
}

#undef GLYPHMILL_AVX512

#endif // GLYPHMILL_X86

struct Kernels {
    std::size_t (*latinRoom)(const char*, std::size_t);
    char* (*putLatinLine)(const char*, std::size_t, char*);
};

Kernels KernelsFor(TranslitPath path)
{
#ifdef GLYPHMILL_X86
    static const bool vector = TranslitPathAvailable(TranslitPath::Avx512Vbmi2);
    if (path == TranslitPath::Avx512Vbmi2 && vector) {
        return {LatinRoomAvx512, PutLatinLineAvx512};
    }
#endif
    (void)path;
    return {LatinRoomScalar, PutLatinLineScalar};
}

} // namespace

bool TranslitPathAvailable(TranslitPath path)
{
    return path == TranslitPath::Scalar
        || (path == TranslitPath::Avx512Vbmi2 && CpuHas(CpuFeature::Avx512Vbmi2));
}

TranslitPath FastestTranslitPath()
{
    static const TranslitPath fastest = TranslitPathAvailable(TranslitPath::Avx512Vbmi2)
        ? TranslitPath::Avx512Vbmi2
        : TranslitPath::Scalar;
    return fastest;
}

std::size_t LatinRoom(TranslitPath path, const char* in, std::size_t n)
{
    return KernelsFor(path).latinRoom(in, n);
}

char* PutLatinLine(TranslitPath path, const char* in, std::size_t n, char* out)
{
    return KernelsFor(path).putLatinLine(in, n, out);
}

// The Latin text is written into a buffer kept between calls and then copied
// into the line, which keeps its own buffer whenever that is big enough.
// Fresh memory costs a page fault per page on first touch, more than the
// transliteration itself, so a text of many lines, or one long line
// transliterated again, allocates nothing. So that a desktop program does
// not hoard memory, the kept buffer never grows beyond KeptAtMost: it grows
// to the exact room of a long line, and a longer one gets a buffer of its own
// that becomes the line's.
void TranslitLineWith(TranslitPath path, std::string& line)
{
    constexpr std::size_t KeptAtMost = std::size_t{32} << 20;
    constexpr std::size_t CountFrom = std::size_t{1} << 15;
    constexpr std::size_t ShortRoom = 2 * CountFrom + 2; // enough for any shorter line
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    thread_local Buffer kept;

    if (line.empty()) {
        return;
    }
    const std::size_t n = line.size();
    const std::size_t bound = 2 * n + 2; // room for the Latin text of any n bytes
    if (kept.size < bound) {
        const std::size_t room = n < CountFrom ? ShortRoom : LatinRoom(path, line.data(), n);
        if (room > KeptAtMost) {
            std::string own(room, '\0');
            char* const end = PutLatinLine(path, line.data(), n, own.data());
            own.erase(static_cast<std::size_t>(end - own.data()));
            TrimSpaces(own);
            line.swap(own);
            return;
        }
        if (kept.size < room) {
            // The old buffer goes before the new one comes; should the new
            // one fail, none is kept.
            kept.bytes.reset();
            kept.size = 0;
            kept.bytes.reset(new char[room]);
            kept.size = room;
        }
    }

    // Words of soft signs alone may leave spaces at either end.
    const char* first = kept.bytes.get();
    const char* last = PutLatinLine(path, line.data(), n, kept.bytes.get());
    while (first != last && *first == ' ') {
        ++first;
    }
    while (last != first && last[-1] == ' ') {
        --last;
    }
    line.assign(first, static_cast<std::size_t>(last - first));
}

} // namespace Str::detail
