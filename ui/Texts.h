// SPDX-License-Identifier: MIT
// Every caption and message of the main window, and the help text, in one
// place. UTF-8; the blanks are part of the texts.
#pragma once

#include <array>

namespace Glyphmill::Texts {

inline constexpr const char* ApplicationTitle = "Glyphmill";
inline constexpr const char* MainCaption = "Перекодировка текста в Clipboard";
inline constexpr const char* ModeGroupCaption = "Тип кодировки :  ";

// Standard error, when the program finds no display to open its window on.
inline constexpr const char* NoDisplay =
    "glyphmill: нет связи с дисплеем (X11 или Wayland); программа работает только в графическом сеансе";

// The menu bar.
inline constexpr const char* WorkMenu = "Работа";
inline constexpr const char* TakeRecodeReturn = "Взять, перекодировать, вернуть";
inline constexpr const char* TakeAndRecode = "Взять из Clipboard и перекодировать";
inline constexpr const char* Take = "Взять из Clipboard";
inline constexpr const char* Recode = "Кодировка";
inline constexpr const char* Return = "Вернуть в Clipboard";
inline constexpr const char* ClearClipboardAndField = "Очистить Clipboard и поле в программе";
inline constexpr const char* ClearField = "Очистить поле в программе";
inline constexpr const char* About = "?";
// The automatic repair, at the end of "Работа".
inline constexpr const char* AutoRepair = "Исправить автоматически";
inline constexpr const char* Variants = "Варианты…";

// What the empty field shows until text comes into it.
inline constexpr const char* FieldPlaceholder =
    "Скопируйте искажённый текст и нажмите F6 — или выберите вид перекодировки и нажмите F5.";

// The names and descriptions a screen reader reads out, and tooltips. The
// field's description is no tooltip: one would cover the text wherever the
// mouse rests on it.
inline constexpr const char* FieldName = "Текст";
inline constexpr const char* FieldDescription = "Текст из буфера обмена: F5, F6 или F8 берут его сюда, F7 возвращает";
inline constexpr const char* HelpButtonName = "Справка";
inline constexpr const char* HelpButtonTip = "Справка: пример для шифровки — в поле";

// The field's context menu.
inline constexpr const char* PopupRecode = "Взять,перекодировать,вернуть";
inline constexpr const char* CipherMenu = "Шифровка";
inline constexpr const char* Encrypt = "Зашифровать";
inline constexpr const char* Decrypt = "Расшифровать";

// Message boxes.
inline constexpr const char* InformationCaption = "Information";
inline constexpr const char* ConfirmCaption = "Confirm";
inline constexpr const char* OkButton = "OK";
inline constexpr const char* CancelButton = "Cancel";
inline constexpr const char* NotText = "Clipboard содержит НЕ текст !";
inline constexpr const char* UnclaimedAtClose = "Осталась НЕ востребованная информация! Удалить ?";

// A clipboard read that offered text and did not deliver it whole: the
// message, then the reason on a line of its own.
inline constexpr const char* ReadFailed = "Не удалось прочитать текст из буфера обмена";
inline constexpr const char* ReadNoDisplay = "Нет связи с X-сервером.";
inline constexpr const char* ReadNoCompositor = "Нет связи с композитором Wayland.";
inline constexpr const char* ReadNoAnswer = "Программа, которой принадлежит буфер обмена, не отвечает.";
inline constexpr const char* ReadRefused = "Программа, которой принадлежит буфер обмена, не отдала текст.";
inline constexpr const char* ReadOwnerGone = "Программа, которой принадлежит буфер обмена, закрылась или сменилась во время передачи.";
inline constexpr const char* ReadTooBig = "Текст больше 1 ГиБ.";
inline constexpr const char* ReadUndecodable = "Текст пришёл в кодировке, которую программа не знает.";
inline constexpr const char* ReadCancelled = "Чтение прервано.";
inline constexpr const char* ReadTimedOut = "Программа, которой принадлежит буфер обмена, передаёт текст слишком долго.";

// The box that a long clipboard read shows, with the bytes received so far
// (%1: a count and its unit, "%1 %2" of ByteCountWhole).
inline constexpr const char* ReadProgressCaption = "Буфер обмена";
inline constexpr const char* ReadProgressText = "Чтение буфера обмена…\nПолучено: %1";
inline constexpr const char* ReadProgressCancel = "Отмена";
inline constexpr const char* ByteCountWhole = "%1 %2";
inline constexpr const char* UnitBytes = "байт";
inline constexpr const char* UnitKiB = "КиБ";
inline constexpr const char* UnitMiB = "МиБ";
inline constexpr const char* UnitGiB = "ГиБ";

// The bottom bar after a command: %1 is the chain in words. A repaired text
// is on the clipboard by the time the bar says so; one left as it is leaves
// the clipboard as it was.
inline constexpr const char* StatusRepaired = "%1 → исправлено и возвращено в буфер обмена";
inline constexpr const char* StatusRepairedParts =
    "%1 → исправлено частей: %2 из %3, остальное оставлено как есть; текст возвращён в буфер обмена";
inline constexpr const char* StatusChainSeparator = "; ";
inline constexpr const char* StatusLost = "; не удалось восстановить знаков: %1 (на их месте «�»)";
inline constexpr const char* StatusLeftAsIs = "Текст не искажён — оставлен как есть";
// After "Оставить как есть" was chosen among the variants: the engine may
// have judged the text garbled.
inline constexpr const char* StatusKeptAsChosen = "Текст оставлен как есть, как выбрано";
// A take whose UTF-8 was not all UTF-8 (%1: how many bytes came as "�"):
// such a text is not put back on the clipboard unasked, so that its owner
// keeps the bytes as they were.
// A clipboard read given up on (Esc, Cancel, a close request).
inline constexpr const char* StatusReadCancelled = "Чтение буфера обмена прервано — поле и буфер обмена остались как были";
inline constexpr const char* StatusReplaced = "Байт не в UTF-8 заменено на знак «�»: %1";
inline constexpr const char* StatusReplacedKept =
    "Байт не в UTF-8 заменено на знак «�»: %1 — буфер обмена оставлен как был (F7 вернёт в него текст)";
// After F5, F8 or F4, where the engine judges the result garbled: a text
// that looked right, and the way back to it (F5 has put the result on the
// clipboard); a text that still looks garbled, and how to give F6, which
// repairs the clipboard's text, the text from before the command (after F8
// the clipboard still holds it).
inline constexpr const char* StatusLooksGarbled = "Текст выглядел правильным — Ctrl+Z вернёт его";
inline constexpr const char* StatusLooksGarbledReturned =
    "Текст выглядел правильным — Ctrl+Z и F7 вернут его в буфер обмена";
inline constexpr const char* StatusStillGarbled = "Текст всё ещё выглядит искажённым — попробуйте F6";
inline constexpr const char* StatusStillGarbledUndo = "Текст всё ещё выглядит искажённым — попробуйте Ctrl+Z, F7 и F6";

// The variants dialog.
inline constexpr const char* VariantsTitle = "Варианты исправления";
inline constexpr const char* VariantsPrompt = "Выберите вариант и нажмите Enter (Esc — ничего не менять):";
inline constexpr const char* VariantLeaveAsIs = "Оставить как есть";
inline constexpr const char* VariantApply = "Применить";
inline constexpr const char* VariantCancel = "Отмена";

// What the help button writes into the field, one entry per line.
inline constexpr std::array<const char*, 16> HelpLines = {
    "Программа позволяет шифровать текст (нестандартным алгоритмом)",
    "",
    "В принципе, Вы можете потренироваться на этом тексте.",
    "Сделайте следующее :",
    "1) Выберите меню - \"Шифровка-Зашифровать\"",
    "2) Получится абракадабра",
    "3) Теперь меню - \"Шифровка-Расшифровать\"",
    "4) В окне должен быть этот текст",
    "",
    "ВНИМАНИЕ !",
    "В данном случае применен нестандартный алгоритм шифровки.",
    "Поэтому, нужно помнить о следующих правилах :",
    "1. Шифрованный текст строго форматирован.",
    "   Следовательно, при расшифровке местоположение строк должно",
    "   в точности соответствовать исходному (при шифровке)",
    "2. Шифруемый текст должен быть в Windows-кодировке",
};

} // namespace Glyphmill::Texts
