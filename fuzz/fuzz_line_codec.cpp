// SPDX-License-Identifier: MIT
// Whole texts through the line codec and a pass over their lines, as the
// window and glyphmill-recode take them.
//
// Input: bits 1..3 of the first byte choose the pass (the four code-page
// passes, the transliteration, encrypting, decrypting); the text is read as
// fuzz/FuzzText.h reads it, so it holds characters outside Windows-1251,
// lone surrogates, genuine U+001A and every line break.
//
// Oracle, against a plain model that runs the same pass over the lines'
// bytes with each character outside Windows-1251 written as the placeholder
// byte: the lines and their breaks stay as they were, and every character
// that is not a placeholder's is the model's. A pass that keeps byte places
// puts each foreign character back at its own place and reads any other
// placeholder byte as U+001A; after the transliteration, which moves bytes,
// the placeholders' characters (foreign ones and genuine U+001A) come back
// once each, in their order. Where UTF-8 can hold the text, the same pass
// over it kept as UTF-8 gives the same text, and so, for the code pages,
// does the character map, over pieces of the text cut anywhere.
#include "boundary/LineCodec.h"
#include "boundary/Utf8CharMap.h"
#include "conversions/Str.h"
#include "fuzz/EachLine.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzText.h"
#include "tests/support/SplitLinesList.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Fuzz::EachLine;
using Glyphmill::Cp1251CharOf;
using Glyphmill::EncodeCp1251;
using Glyphmill::ForeignPlaceholder;
using Glyphmill::SplitText;
using Str::BytePlaces;

struct Pass {
    void (*run)(Str::TStrings&);
    BytePlaces places;
    void (*convert)(std::string&); // the conversion of each line, where there is one
};

const Pass Passes[] = {
    {EachLine<Str::KoiToWin>, BytePlaces::Kept, Str::KoiToWin},
    {EachLine<Str::WinToKoi>, BytePlaces::Kept, Str::WinToKoi},
    {EachLine<Str::WinToDos>, BytePlaces::Kept, Str::WinToDos},
    {EachLine<Str::DosToWin>, BytePlaces::Kept, Str::DosToWin},
    {EachLine<Str::TranslitLine>, BytePlaces::Moved, Str::TranslitLine},
    {[](Str::TStrings& lines) { Str::CryptLines(false, true, lines); }, BytePlaces::Kept, nullptr},
    {[](Str::TStrings& lines) { Str::CryptLines(true, true, lines); }, BytePlaces::Kept, nullptr},
};

// A line cut into its characters, a surrogate pair being one.
std::vector<QStringView> Chars(QStringView line)
{
    std::vector<QStringView> chars;
    for (qsizetype i = 0; i < line.size(); i += Fuzz::CharLength(line, i))
        chars.push_back(line.mid(i, Fuzz::CharLength(line, i)));
    return chars;
}

// The line the model expects: each byte of the pass as its character, each
// placeholder as what it stands for. It is compared unit by unit, not
// character by character: lone surrogates that the transliteration moves
// next to each other rightly come back as a pair.
FUZZ_MODEL void CheckLine(QStringView in, const std::string& inBytes, QStringView out,
                          const std::string& passed, BytePlaces places, std::size_t line)
{
    const std::vector<QStringView> before = Chars(in);
    Fuzz::Check(before.size() == inBytes.size(), "one byte per character of the line", line);

    std::vector<QStringView> taken; // what the placeholders of the input stood for
    for (std::size_t k = 0; k < before.size(); ++k)
        if (inBytes[k] == ForeignPlaceholder)
            taken.push_back(before[k]);

    QString expected;
    std::size_t next = 0;
    for (std::size_t k = 0; k < passed.size(); ++k) {
        const auto byte = static_cast<unsigned char>(passed[k]);
        if (passed[k] != ForeignPlaceholder) {
            expected.append(QChar(Cp1251CharOf(byte)));
        } else if (places == BytePlaces::Kept) {
            const bool own = k < inBytes.size() && inBytes[k] == ForeignPlaceholder;
            expected.append(own ? before[k] : QStringView(u"\u001A"));
        } else {
            Fuzz::Check(next < taken.size(), "no placeholder the pass did not take", line, k);
            expected.append(taken[next++]);
        }
    }
    if (places == BytePlaces::Moved)
        Fuzz::Check(next == taken.size(), "every foreign character back once", line);

    qsizetype same = 0;
    while (same < out.size() && same < expected.size() && out[same] == expected[same])
        ++same;
    Fuzz::Check(same == out.size() && same == expected.size(),
                "the pass's bytes as characters, foreign ones back in their places", line,
                static_cast<std::size_t>(same));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Pass& pass = Passes[(data[0] >> 1 & 7) % std::size(Passes)];
    const QString text = Fuzz::TextFrom(data, size);

    const SplitText split = Glyphmill::SplitLines(text);
    const SplitText result = Glyphmill::PassLines(text, pass.run, pass.places);
    Fuzz::Check(result.breaks == split.breaks, "the same line breaks");
    Fuzz::Check(result.lines.size() == split.lines.size(), "the same lines");

    // The model: the same pass over the lines' bytes.
    Str::TStringList model;
    std::vector<std::string> encoded;
    const qsizetype lines = split.lines.size() - (split.lines.back().isEmpty() ? 1 : 0);
    for (qsizetype i = 0; i < lines; ++i) {
        encoded.push_back(EncodeCp1251(split.lines[i], nullptr));
        model.append(encoded.back());
    }
    pass.run(model);

    for (qsizetype i = 0; i < lines; ++i) {
        const auto at = static_cast<std::size_t>(i);
        CheckLine(split.lines[i], encoded[at], result.lines[i], model.lines()[at], pass.places, at);
    }
    if (lines < split.lines.size())
        Fuzz::Check(result.lines.back().isEmpty(), "the empty piece after the last break stays empty");

    // The same pass over the same text kept as UTF-8, where UTF-8 can hold it.
    if (text.isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        const QByteArray joined = Glyphmill::JoinLines(result).toUtf8();
        const std::string passed = Glyphmill::PassUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                                       pass.run, pass.places);
        Fuzz::Check(passed == std::string_view(joined.constData(), std::size_t(joined.size())),
                    "the UTF-8 pass gives what the Unicode pass gives");

        // The code pages also character by character, in pieces cut anywhere.
        const Glyphmill::Utf8CharMap map(pass.convert);
        Fuzz::Check(map.usable() == (pass.convert != nullptr && pass.convert != Str::TranslitLine),
                    "only the code pages map characters on their own");
        if (map.usable()) {
            std::string_view rest(utf8.constData(), std::size_t(utf8.size()));
            std::string mapped;
            const std::size_t piece = 1 + data[0] % 7;
            while (!rest.empty()) {
                const std::size_t size = Glyphmill::Utf8CharMap::CharBoundary(rest, piece);
                std::string room(Glyphmill::Utf8CharMap::MappedRoom(size), '\0');
                mapped.append(room.data(), std::size_t(map.map(rest.substr(0, size), room.data()) - room.data()));
                rest.remove_prefix(size);
            }
            Fuzz::Check(mapped == passed, "the character map gives what the pass over the lines gives");
        }
    }
    return 0;
}
