// tests/unit/power_test.cpp: the power loops run in bounded space (each step keeps only
// the current values and the results), and the builders of composition, power and
// inverse work when called directly with a null self.
#include <string>
#include "fixture.h"
#include "operators/inverse.h"

namespace {

using namespace zu;

class PowerTest : public zu_test::CoreFixture {
protected:
    // The highest number of bytes in use above the start while the line ran.
    int64_t peak_of(const std::string& line) {
        memory_stats.high_water = memory_stats.in_use;
        int64_t before = memory_stats.in_use;
        std::string out = zu_test::run_line(line);
        EXPECT_EQ(out.find("error"), std::string::npos) << line << ": " << out;
        return memory_stats.high_water - before;
    }
};

// A loop of 20000 steps may use no more room than one of 200: nothing piles up per step.
TEST_F(PowerTest, LoopsDoNotGrowWithTheirLength) {
    const char* loops[][2] = {
        {"(-&1)^:200 ] 100000", "(-&1)^:20000 ] 100000"},
        {"(+&1)^:_1 ^:200 ] 0", "(+&1)^:_1 ^:20000 ] 0"},
        {"(0&>.@(-&1))^:_ ] 200", "(0&>.@(-&1))^:_ ] 20000"},
        {"(-&1)^:(>&0) 200", "(-&1)^:(>&0) 20000"},
        {"0 ]^:200 ] 1", "0 ]^:20000 ] 1"},
        {"(-&1)^:(_200) ] 0", "(-&1)^:(_20000) ] 0"},
    };
    for (auto& pair : loops) {
        int64_t short_peak = peak_of(pair[0]);
        int64_t long_peak = peak_of(pair[1]);
        EXPECT_LT(long_peak, short_peak + 4096) << pair[1];
    }
}

TEST_F(PowerTest, BuildersTakeANullSelf) {
    Array* plus = token_for('+');
    Array* two = scalar_int(2);
    Array* add_two = bond(plus, two, nullptr);
    ASSERT_TRUE(add_two);
    Array* five = apply_monad(scalar_int(3), add_two);
    ASSERT_TRUE(five);
    EXPECT_EQ(int_atoms(five)[0], 5);

    Array* opened = inverse(token_for('<'));
    ASSERT_TRUE(opened);
    EXPECT_EQ(id_of(opened), '>');

    Array* back = apply_monad(scalar_int(5), power_conjunction(add_two, minus_one, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(int_atoms(back)[0], 3);
    EXPECT_FALSE(has_named_reference(add_two));
    EXPECT_EQ(inverse(two), nullptr);  // a noun has no inverse
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

// The adverse leaves the report flag as it found it and nothing pending.
TEST_F(PowerTest, AdverseRestoresTheReportFlag) {
    EXPECT_EQ(zu_test::run_line("('a'&+ :: 0:) 1\n"), "0\n");
    EXPECT_TRUE(report_errors);
    EXPECT_EQ(zu_test::run_line("('a'&+ :: ('b'&+)) 1\n"), "domain error\n");
    EXPECT_TRUE(report_errors);
}

}  // namespace
