// SPDX-License-Identifier: MIT
#include "conversions/LineList.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A list built from a vector keeps empty lines and zero bytes. The explicit length 3 matters,
// since a plain literal would end the third line at its zero byte.
TEST(TStringList, KeepsEveryLineAsGivenAndInOrder)
{
    const std::vector<std::string> lines = {"one", "", std::string("a\0b", 3), "", "last"};
    Str::TStringList list(lines);
    // This stops the test on a wrong count, as the loop below would otherwise index past the end
    // of lines.
    ASSERT_EQ(list.count(), 5);
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.get(i), lines[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(TStringList, AppendReplaceAndClear)
{
    Str::TStringList list;
    EXPECT_EQ(list.count(), 0);
    list.append("a");
    list.append("");
    list.append("c");
    // Indexes start at 0. Replacing with an empty text blanks the line but doesn't remove it, so
    // three lines remain.
    list.replace(1, "b");
    list.replace(2, "");
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "b", ""}));
    list.clear();
    EXPECT_EQ(list.count(), 0);
    list.append("again");
    EXPECT_EQ(list.lines(), std::vector<std::string>{"again"});
}

TEST(TStringList, IndexOutsideTheListThrowsAndChangesNothing)
{
    Str::TStringList empty;
    EXPECT_THROW(empty.get(0), std::out_of_range);
    EXPECT_THROW(empty.replace(0, "x"), std::out_of_range);
    EXPECT_EQ(empty.count(), 0);

    Str::TStringList list({"a", "b"});
    // Valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside.
    for (int i : {-1, 2, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_THROW(list.get(i), std::out_of_range) << i;
        EXPECT_THROW(list.replace(i, "x"), std::out_of_range) << i;
    }
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
