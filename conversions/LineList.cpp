// SPDX-License-Identifier: MIT
#include "conversions/LineList.h"

#include <stdexcept>
#include <utility>

namespace Str {
namespace {

// Holds the lines in a vector and passes every index given to get or replace through one check,
// which throws before a line is read or written; in an empty list every index fails.
std::size_t CheckedIndex(int i, std::size_t size)
{
    if (i < 0 || static_cast<std::size_t>(i) >= size) {
        throw std::out_of_range("TStringList: line " + std::to_string(i) + " of "
                                + std::to_string(size));
    }
    return static_cast<std::size_t>(i);
}

} // namespace

TStringList::TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

int TStringList::count() const { return static_cast<int>(lines_.size()); }

// Returns a copy, so a changed line reaches the list only through replace, as CryptLines does.
std::string TStringList::get(int i) const { return lines_[CheckedIndex(i, lines_.size())]; }

void TStringList::replace(int i, const std::string& s)
{
    lines_[CheckedIndex(i, lines_.size())] = s;
}

void TStringList::clear() { lines_.clear(); }

void TStringList::append(const std::string& s) { lines_.push_back(s); }

} // namespace Str
