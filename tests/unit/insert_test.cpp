// tests/unit/insert_test.cpp: the boolean closed forms of insert and the prefix scan
// against the fold they stand for, over every list of up to 10 atoms; and the identity
// function as a builder.
#include <cstdint>
#include <vector>
#include "fixture.h"
#include "operators/insert.h"

namespace {

// f(x, y) of the boolean function b: bit 3 is f(0,0), bit 2 f(0,1), bit 1 f(1,0), bit 0 f(1,1).
uint8_t apply_function(int b, uint8_t x, uint8_t y) { return (b >> (3 - (2 * x + y))) & 1; }

// b folded right to left over a[0..n-1].
uint8_t fold(int b, const uint8_t* a, int64_t n) {
    uint8_t acc = a[n - 1];
    for (int64_t i = n - 2; i >= 0; --i) acc = apply_function(b, a[i], acc);
    return acc;
}

TEST(InsertClosedForms, EveryListAgreesWithTheFold) {
    const int functions[] = {1, 2, 4, 6, 7, 8, 9, 11, 13, 14};
    for (int b : functions) {
        for (int n = 1; n <= 10; ++n) {
            for (int bits = 0; bits < (1 << n); ++bits) {
                std::vector<uint8_t> a(n), scan(n);
                for (int i = 0; i < n; ++i) a[i] = (bits >> i) & 1;
                uint8_t value = 2;
                ASSERT_TRUE(zu::boolean_insert_value(b, a.data(), n, &value));
                ASSERT_EQ(value, fold(b, a.data(), n)) << "b " << b << " bits " << bits << " n " << n;
                ASSERT_TRUE(zu::boolean_prefix_scan(b, a.data(), n, scan.data()));
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(scan[i], fold(b, a.data(), i + 1))
                        << "b " << b << " bits " << bits << " n " << n << " at " << i;
            }
        }
    }
}

TEST(InsertClosedForms, FunctionsWithoutAClosedFormAreRefused) {
    uint8_t a[2] = {1, 0}, z[2];
    for (int b : {0, 3, 5, 10, 12, 15}) {
        EXPECT_FALSE(zu::boolean_insert_value(b, a, 2, z));
        EXPECT_FALSE(zu::boolean_prefix_scan(b, a, 2, z));
    }
}

class IdentityTest : public zu_test::CoreFixture {};

TEST_F(IdentityTest, BuiltForAPrimitiveAndRefusedWithoutOne) {
    zu::Array* plus = zu::token_for(0x2B);
    zu::Array* id = zu::identity_function(plus);
    ASSERT_NE(id, nullptr);
    int32_t shape[2] = {0, 3};
    zu::Array* y = zu::new_array(zu::INT, 0, 2, shape);
    zu::Array* r = zu::apply_monad(y, id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rank, 1);
    EXPECT_EQ(r->atoms, 3);
    EXPECT_FALSE(zu::error_pending());
    EXPECT_EQ(zu::identity_function(zu::token_for(0x3B)), nullptr);  // ; has none
    EXPECT_EQ(zu::pending_error, zu::DOMAIN_ERROR);
}

}  // namespace
