// SPDX-License-Identifier: MIT
// The texts of the About box, UTF-8, exactly as the dialog shows them:
// blanks inside a text and at its end belong to it.
#pragma once

#include <array>

namespace Glyphmill::AboutTexts {

inline constexpr char Caption[] = "Краткая Информация";
inline constexpr char ProductName[] = "Glyphmill";
inline constexpr char Version[] = "Версия   2.01  от  20.04.2001";
inline constexpr char Authorship[] = "© 2026 The Glyphmill developers";
// Shown by two labels, the second grey, bold and one pixel lower: a shadow.
inline constexpr char WebAddress[] = "https://glyphmill.example.org/";
inline constexpr char OK[] = "OK";

// The description in the dialog's text field, one entry per line.
inline constexpr std::array<const char*, 6> Description = {
    "Перекодирует ТЕКСТОВОЕ содержимое  ",
    "Clipboard ",
    "в некоторые виды кодировок.",
    "",
    "В этой версии поддерживается шифровка ",
    "текста.",
};

} // namespace Glyphmill::AboutTexts
