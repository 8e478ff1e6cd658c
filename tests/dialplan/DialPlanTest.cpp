// SPDX-License-Identifier: GPL-3.0-or-later
// A connection's dial plan read from a real Telvane.ini, and the one rule by which an entry is
// found by name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialplan/DialPlan.h"
#include "settings/Settings.h"
#include "tests/dialplan/DialPlanFixture.h"

namespace dialplantest {
namespace {

using Lines = std::vector<std::string>;

struct PlanCase {
    const char* name;
    const char* file;
    const char* connection;
    const char* prefix;
    Lines listed;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class ReadPlan : public PlanFile, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(ReadPlan, ListsTheNumbersInOrderBehindThePrefix) {
    const PlanCase& c = GetParam();
    writeIni(c.file);
    const dialplan::DialPlan plan = dialplan::readDialPlan(strIniFile, c.connection);
    EXPECT_EQ(plan.prefix, c.prefix);
    EXPECT_EQ(plan.listed(), c.listed);
    EXPECT_EQ(plan.numbers.size(), c.listed.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadPlan,
    ::testing::Values(
        PlanCase{"PrefixAndNumbers",
                 "[Acme]\nPrefix=9,\n0=555-0101\n1=555-0102\n",
                 "Acme",
                 "9,",
                 {"9, 555-0101", "9, 555-0102"}},
        // Without a prefix each number shows behind one space.
        PlanCase{"NoPrefix", "[Acme]\n0=555-0101\n", "Acme", "", {" 555-0101"}},
        // The list ends at the first key that reads empty; keys after it are never read.
        PlanCase{"EndsAtAnEmptyKey", "[Acme]\n0=111\n1=\n2=333\n", "Acme", "", {" 111"}},
        PlanCase{"EndsAtAMissingKey", "[Acme]\n0=111\n2=333\n", "Acme", "", {" 111"}},
        PlanCase{
            "KeysInFileOrderDoNotCount", "[Acme]\n1=222\n0=111\n", "Acme", "", {" 111", " 222"}},
        // Section names fold letter case as the file layer folds them, outside ASCII too.
        PlanCase{"SectionInAnyLetterCase",
                 "[ÖFFICE NET]\nPrefix=0\n0=555\n",
                 "öffice net",
                 "0",
                 {"0 555"}},
        PlanCase{"NoSection", "[Other]\n0=111\n", "Acme", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanFile, TheDefaultConnectionIsReadFromStructure) {
    writeIni("[Structure]\nAuto=True\nDefault=Öffice Net\n");
    EXPECT_EQ(dialplan::readDefaultConnection(strIniFile), "Öffice Net");
    writeIni("[Structure]\nAuto=True\n");
    EXPECT_EQ(dialplan::readDefaultConnection(strIniFile), "");
}

TEST(NumberKeys, AreThePositionInDecimalWithoutPadding) {
    EXPECT_EQ(dialplan::numberKey(0), "0");
    EXPECT_EQ(dialplan::numberKey(9), "9");
    EXPECT_EQ(dialplan::numberKey(10), "10");
}

TEST(EntryNames, MatchExactlyElseByTheOneCaseRuleWhenOnlyOneDoes) {
    const Lines names = {"Öffice Net", "Hillside", "büro", "BÜRO", "Σίσυφος"};
    const struct {
        const char* wanted;
        std::optional<std::size_t> found;
    } cases[] = {
        {"Öffice Net", 0},
        {"öffice net", 0},
        {"ÖFFICE NET", 0},
        {"office net", std::nullopt},  // a different letter, not a different case
        {"HILLSIDE", 1},
        {"büro", 2},  // exact beats the other spelling
        {"BÜRO", 3},
        {"Büro", std::nullopt},  // two differ in letter case alone: neither is chosen
        {"ΣΊΣΥΦΟΣ", 4},
        {"σίσυφοσ", 4},  // final and medial sigma fold alike
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(dialplan::findEntryName(names, c.wanted), c.found);
    }
    EXPECT_TRUE(dialplan::sameEntryName("Öffice Net", "öFFICE nET"));
    EXPECT_FALSE(dialplan::sameEntryName("Öffice Net", "Öffice Net "));
}

}  // namespace
}  // namespace dialplantest
