// tests/unit/raze_test.cpp: the execute dyad's handling of its right sentence's failure:
// an ordinary error is silent and falls back to the left sentence, an interrupt is not
// recovered from, and the error-report setting is given back either way.
#include <string>
#include "fixture.h"

namespace {

using zu::Array;

class ExecuteTest : public zu_test::CoreFixture {};

TEST_F(ExecuteTest, FailureFallsBackSilently) {
    Array* r = zu::execute_dyad(zu::c_string_noun("7"), zu::c_string_noun("1 + 'a'"), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(zu::int_atoms(r)[0], 7);
    EXPECT_FALSE(zu::error_pending());
    EXPECT_TRUE(zu::report_errors);
    EXPECT_EQ(zu_test::output(), "");
}

TEST_F(ExecuteTest, InterruptIsReportedAndEndsTheLine) {
    Array* x = zu::c_string_noun("7");
    Array* y = zu::c_string_noun("1 + 2");
    ASSERT_TRUE(x && y);
    zu::break_count = 1;  // taken by the first allocation of the right sentence
    Array* r = zu::execute_dyad(x, y, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(int(zu::pending_error), zu::BREAK);
    EXPECT_TRUE(zu::report_errors);
    EXPECT_NE(zu_test::output().find("break"), std::string::npos);
}

}  // namespace
