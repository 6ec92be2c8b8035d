// SPDX-License-Identifier: MIT
// Glyphmill's conversion unit: byte-for-byte Cyrillic code pages, word tools
// and transliteration, the line list and the line cipher. Standard C++17 only.
#pragma once

#include "conversions/CodePages.h"
#include "conversions/Words.h"
#include "conversions/LineList.h"
#include "conversions/Cipher.h"
