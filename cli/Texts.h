// SPDX-License-Identifier: MIT
// glyphmill-recode's own texts: what its desktop notifications say, in
// Russian, as its users read them. %1 is filled in with Fill. Where the
// window says the same, the window's text is used.
#pragma once

#include <string>
#include <string_view>

#include "ui/Texts.h"

namespace Glyphmill::Cli::Texts {

// The notification's title.
inline constexpr const char* NoticeTitle = "Glyphmill";
// %1: the garbling undone, as Repair::DescribeChainRu says it.
inline constexpr const char* NoticeRepaired = "Исправлено: %1";
// %1: the --mode that recoded the text.
inline constexpr const char* NoticeRecoded = "Перекодировано (%1) и возвращено в буфер обмена";
inline constexpr const char* NoticeLeftAsIs = Glyphmill::Texts::StatusLeftAsIs;
// Appended to the above: %1 characters that could not be rebuilt.
inline constexpr const char* NoticeLost = Glyphmill::Texts::StatusLost;
// Appended to a repair or recoding on X11, where the key undoes it: %1 the
// seconds it may take.
inline constexpr const char* NoticeUndoable = " (нажмите клавишу ещё раз в течение %1 с, чтобы отменить)";
inline constexpr const char* NoticeUndone = "Исправление отменено — текст возвращён как был";
// %1: why the text could not be put back.
inline constexpr const char* NoticeWriteFailed = "Не удалось вернуть текст в буфер обмена: %1";

// What is said of the text taken, where it came from.
struct SourceTexts {
    const char* readFailed; // %1: why
    const char* noText;
    const char* notUtf8;    // %1: the offset of the first invalid byte
};
inline constexpr SourceTexts ClipboardSource = {
    "Не удалось прочитать текст из буфера обмена: %1",
    "В буфере обмена нет текста — оставлен как есть",
    "Текст в буфере обмена не в UTF-8 (байт %1) — оставлен как есть",
};
inline constexpr SourceTexts PrimarySource = {
    "Не удалось прочитать выделенный текст: %1",
    "Нет выделенного текста",
    "Выделенный текст не в UTF-8 (байт %1) — оставлен как есть",
};

// Where --selection primary finds no primary selection on Wayland.
inline constexpr const char* NoPrimarySelection =
    "Композитор Wayland не поддерживает выделение без копирования (primary selection)";

// The private target of the served clipboard that holds the id of the
// notification that told of it, in decimal.
inline constexpr const char* NoticeTarget = "application/x-glyphmill-notice";

// The private target that holds the text as it was before the tool changed
// it, after the steady clock's milliseconds when it was served and a line
// feed: a run within UndoSeconds of that puts it back.
inline constexpr const char* OriginalTarget = "application/x-glyphmill-original";
inline constexpr int UndoSeconds = 15;

// text with its %1 replaced by arg.
inline std::string Fill(std::string_view text, std::string_view arg)
{
    std::string out(text);
    if (const std::size_t at = out.find("%1"); at != std::string::npos)
        out.replace(at, 2, arg);
    return out;
}

} // namespace Glyphmill::Cli::Texts
