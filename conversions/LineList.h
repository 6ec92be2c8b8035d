// SPDX-License-Identifier: MIT
// The line list: an ordered list of byte strings, one per line, without
// their line breaks.
#pragma once

#include <string>
#include <vector>

namespace Str {

// What a pass over a line list does with the bytes it does not convert.
enum class BytePlaces {
    Kept,  // every byte stays at its index (the code pages, the cipher)
    Moved, // bytes may move and a line's length change (the transliteration)
};

class TStrings {
public:
    virtual ~TStrings() = default;

    // Number of lines; an empty last line after a final line break does not count.
    virtual int count() const = 0;
    // Line i, counted from 0.
    virtual std::string get(int i) const = 0;
    // Replaces the text of line i, keeping its line break.
    virtual void replace(int i, const std::string& s) = 0;
    virtual void clear() = 0;
    virtual void append(const std::string& s) = 0;
};

// A line list held in memory. get and replace throw std::out_of_range for
// an index outside 0..count() - 1 and leave the list as it was.
class TStringList final : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(std::vector<std::string> lines);

    int count() const override;
    std::string get(int i) const override;
    void replace(int i, const std::string& s) override;
    void clear() override;
    void append(const std::string& s) override;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace Str
