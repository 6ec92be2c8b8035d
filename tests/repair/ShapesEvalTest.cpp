// SPDX-License-Identifier: MIT
// The shapes' evaluation set (tests/repair/shapes, written by garble.py with
// Python's own encoders): the engine gives back 99 % of the dev half's
// sentences from their shapes, and every look-alike and correct sentence of
// both halves as it is. The held-out half's sentences are only measured
// and printed, as the set's README says; the misses are printed for dev
// only.
#include "repair/Repair.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string kind;
    std::string garbled;
    std::string expected;
};

std::vector<Record> ReadSet(const std::string& name)
{
    std::ifstream in(std::string(SHAPES_EVAL_DIR) + "/" + name, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> records;
    std::istringstream stream(all);
    for (std::string record; std::getline(stream, record, '\x1e');) {
        const std::size_t a = record.find('\x1f');
        const std::size_t b = record.find('\x1f', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        records.push_back({record.substr(0, a), record.substr(a + 1, b - a - 1), record.substr(b + 1)});
    }
    return records;
}

std::size_t Characters(const std::string& utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

bool MustStay(const std::string& kind)
{
    return kind == "look-alike" || kind == "as is";
}

struct Tally {
    std::size_t right = 0;
    std::size_t all = 0;
};

class RepairShapesEval : public testing::TestWithParam<const char*> {};

TEST_P(RepairShapesEval, MeetsItsTargets)
{
    const std::string half = GetParam();
    const std::vector<Record> records = ReadSet(half + ".txt");
    ASSERT_GT(records.size(), 500u);
    std::map<std::string, Tally> kinds;
    Tally mangled;
    Tally stay;
    for (const Record& record : records) {
        const bool right = Glyphmill::Repair::RepairText(record.garbled).text == record.expected;
        Tally& kind = kinds[record.kind];
        ++kind.all;
        kind.right += right ? 1 : 0;
        if (MustStay(record.kind)) {
            ++stay.all;
            stay.right += right ? 1 : 0;
        } else if (Characters(record.expected) >= 10) {
            ++mangled.all;
            mangled.right += right ? 1 : 0;
        }
        if (!right && (half == "dev" || MustStay(record.kind)))
            std::cout << "miss, " << record.kind << ": " << record.garbled << "\n  gave "
                      << Glyphmill::Repair::RepairText(record.garbled).text << "\n";
    }
    for (const auto& [name, tally] : kinds)
        std::cout << half << "  " << name << ": " << tally.right << "/" << tally.all << "\n";
    std::cout << half << "  mangled, 10+ characters: " << mangled.right << "/" << mangled.all
              << "; kept as they are: " << stay.right << "/" << stay.all << "\n";
    if (half == "dev") {
        EXPECT_GE(mangled.right * 100, mangled.all * 99);
    }
    EXPECT_EQ(stay.right, stay.all);
}

INSTANTIATE_TEST_SUITE_P(Halves, RepairShapesEval, testing::Values("dev", "heldout"));

} // namespace
