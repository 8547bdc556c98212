// tests/unit/help_test.cpp: the reference entries compiled in from the manual: every
// primitive of the table has one, found by its spelling, and an entry is its own section.
#include <gtest/gtest.h>
#include <string>
#include "host/help.h"
#include "host/primitives.h"

namespace {

// The heading an entry begins with names the spelling as a code span.
bool names_spelling(std::string_view entry, const std::string& spelling) {
    std::string heading(entry.substr(0, entry.find('\n')));
    return heading.compare(0, 4, "### ") == 0 &&
           (heading.find("`" + spelling + "`") != std::string::npos ||
            heading.find("`` " + spelling + " ``") != std::string::npos);
}

TEST(HelpTest, EveryPrimitiveHasItsEntry) {
    for (int row = 1; row < zu::PRIMITIVE_ROW_COUNT; ++row) {
        std::string spelling = zu::primitive_table[row].spelling;
        std::string_view entry = zu::reference_entry(spelling);
        EXPECT_FALSE(entry.empty()) << "no entry for " << spelling;
        if (!entry.empty()) {
            EXPECT_TRUE(names_spelling(entry, spelling)) << spelling;
        }
    }
    for (char digit = '0'; digit <= '9'; ++digit) {
        std::string spelling = std::string(1, digit) + ":";
        EXPECT_TRUE(names_spelling(zu::reference_entry(spelling), spelling)) << spelling;
    }
}

TEST(HelpTest, LookupTrimsBlanksAndRefusesTheUnknown) {
    EXPECT_EQ(zu::reference_entry(" i. \t"), zu::reference_entry("i."));
    for (const char* unknown : {"", "   ", "i", "ab.", "+/", "NB"}) EXPECT_TRUE(zu::reference_entry(unknown).empty()) << unknown;
}

TEST(HelpTest, AnEntryEndsBeforeTheNextOne) {
    std::string_view plus = zu::reference_entry("+");
    ASSERT_FALSE(plus.empty());
    EXPECT_EQ(plus.find("\n### "), std::string_view::npos);
    EXPECT_EQ(plus.find("\n## "), std::string_view::npos);
    EXPECT_NE(plus.find("```zu"), std::string_view::npos);  // its examples come with it
    EXPECT_EQ(plus.back(), '\n');
}

}  // namespace
