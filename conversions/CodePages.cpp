// SPDX-License-Identifier: MIT
#include "conversions/CodePages.h"

#include "conversions/ByteMap.h"
#include "conversions/CodePageTables.h"

namespace Str {
namespace {

// Recodes single characters by direct table lookup and whole strings through ApplyMap, which picks
// the fastest path the processor has; both use the same four maps, so their results agree.
void ApplyToString(const detail::ByteTable& map, std::string& s)
{
    if (s.empty())
        return;
    detail::ApplyMap(map, reinterpret_cast<unsigned char*>(s.data()), s.size());
}

} // namespace

unsigned char WinToKoiChar(unsigned char c)
{
    return detail::WinToKoiMap[c];
}

unsigned char KoiToWinChar(unsigned char c)
{
    return detail::KoiToWinMap[c];
}

void WinToDosChar(unsigned char& c)
{
    c = detail::WinToDosMap[c];
}

void DosToWinChar(unsigned char& c)
{
    c = detail::DosToWinMap[c];
}

void WinToKoi(std::string& s)
{
    ApplyToString(detail::WinToKoiMap, s);
}

void KoiToWin(std::string& s)
{
    ApplyToString(detail::KoiToWinMap, s);
}

void WinToDos(std::string& s)
{
    // Not reversible for every byte: 0xAB stays 0xAB, and DosToWin then turns it into 0xEB.
    ApplyToString(detail::WinToDosMap, s);
}

void DosToWin(std::string& s)
{
    ApplyToString(detail::DosToWinMap, s);
}

} // namespace Str
