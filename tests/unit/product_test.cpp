// tests/unit/product_test.cpp: the matrix product x +/ . * y called as a builder: the
// blocked kernels against a plain triple loop over sizes that leave partial tiles, the
// exact and the overflowing INT sums, BOOL, COMPLEX, scalars, the zero rule and errors.
#include <cmath>
#include <cstdint>
#include <vector>
#include "fixture.h"
#include "verbs/product.h"

namespace {

using zu::Array;

class ProductTest : public zu_test::CoreFixture {
protected:
    static Array* table(uint32_t type, int32_t rows, int32_t cols) {
        int32_t shape[2] = {rows, cols};
        return zu::new_array(type, int64_t(rows) * cols, 2, shape);
    }
    static void expect_error(Array* r, int n) {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(int(zu::pending_error), n);
        zu::clear_error();
    }
};

// Sizes around the tile of 4 rows and the panel of 8 columns, an empty inner axis too.
TEST_F(ProductTest, FloatMatchesPlainLoop) {
    // the last ones past the size that goes to the BLAS
    const int sizes[][3] = {{1, 1, 1}, {3, 5, 7}, {4, 8, 8}, {5, 3, 9}, {9, 17, 13}, {2, 0, 3}, {13, 6, 1},
                            {16, 16, 16}, {31, 40, 17}, {100, 3, 50}};
    for (auto& s : sizes) {
        int m = s[0], k = s[1], n = s[2];
        Array* x = table(zu::FLOAT, m, k);
        Array* y = table(zu::FLOAT, k, n);
        for (int i = 0; i < m * k; ++i) zu::float_atoms(x)[i] = 0.5 * ((i * 7) % 11) - 2;
        for (int i = 0; i < k * n; ++i) zu::float_atoms(y)[i] = 0.25 * ((i * 5) % 13) - 1;
        Array* z = zu::matrix_product(x, y);
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(z->type, uint32_t(zu::FLOAT));
        ASSERT_EQ(z->rank, 2);
        EXPECT_EQ(z->shape[0], m);
        EXPECT_EQ(z->shape[1], n);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double want = 0;
                for (int p = 0; p < k; ++p) want += zu::float_atoms(x)[i * k + p] * zu::float_atoms(y)[p * n + j];
                EXPECT_NEAR(zu::float_atoms(z)[i * n + j], want, 1e-12) << m << " " << k << " " << n;
            }
    }
}

// INT sums: INT when every sum fits, FLOAT when one does not, and exact when partial sums
// pass 2^53 (a^2 + 1 - a^2 is 1 only when the squares are not rounded).
TEST_F(ProductTest, IntSumsAreExactAndWidenWhenTheyOverflow) {
    struct Case {
        std::vector<int32_t> x, y;  // a list against a list
        uint32_t type;
        double sum;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}, zu::INT, 70},
        {{2000000000, 2000000000}, {1, 1}, zu::FLOAT, 4000000000.0},
        {{-2147483647, -1}, {1, 1}, zu::INT, -2147483648.0},
        {{94906267, 1, -94906267}, {94906267, 1, 94906267}, zu::INT, 1},
        {{2147483647, -2147483647, 1}, {2147483647, 2147483647, 1}, zu::INT, 1},
    };
    for (const Case& c : cases) {
        Array* x = zu::new_array(zu::INT, int64_t(c.x.size()), 1, nullptr);
        Array* y = zu::new_array(zu::INT, int64_t(c.y.size()), 1, nullptr);
        std::copy(c.x.begin(), c.x.end(), zu::int_atoms(x));
        std::copy(c.y.begin(), c.y.end(), zu::int_atoms(y));
        Array* z = zu::matrix_product(x, y);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->type, c.type) << c.sum;
        EXPECT_EQ(z->type == zu::INT ? zu::int_atoms(z)[0] : zu::float_atoms(z)[0], c.sum);
    }
}

// Tables large enough for the BLAS: sums below 2^53 are exact there too, INT when each fits.
TEST_F(ProductTest, LargeIntTablesAreExact) {
    const int32_t scales[] = {1000, 100000, 50000000};
    for (int32_t scale : scales) {
        const int m = 23, k = 37, n = 19;
        Array* x = table(zu::INT, m, k);
        Array* y = table(zu::INT, k, n);
        for (int i = 0; i < m * k; ++i) zu::int_atoms(x)[i] = int32_t((i * 7919) % (2 * scale + 1)) - scale;
        for (int i = 0; i < k * n; ++i) zu::int_atoms(y)[i] = int32_t((i * 104729) % (2 * scale + 1)) - scale;
        Array* z = zu::matrix_product(x, y);
        ASSERT_NE(z, nullptr);
        bool fits = true;
        std::vector<int64_t> want(size_t(m * n));
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                int64_t s = 0;
                for (int p = 0; p < k; ++p) s += int64_t(zu::int_atoms(x)[i * k + p]) * zu::int_atoms(y)[p * n + j];
                want[size_t(i * n + j)] = s;
                fits &= s >= INT32_MIN && s <= INT32_MAX;
            }
        ASSERT_EQ(z->type, fits ? uint32_t(zu::INT) : uint32_t(zu::FLOAT)) << scale;
        for (int i = 0; i < m * n; ++i)
            EXPECT_EQ(fits ? double(zu::int_atoms(z)[i]) : zu::float_atoms(z)[i], double(want[size_t(i)]))
                << scale << " " << i;
    }
}

TEST_F(ProductTest, LargeComplexTables) {
    const int m = 12, k = 20, n = 30;
    Array* x = table(zu::COMPLEX, m, k);
    Array* y = table(zu::COMPLEX, k, n);
    for (int i = 0; i < m * k; ++i) zu::complex_atoms(x)[i] = {double(i % 7) - 3, double(i % 5) * 0.5};
    for (int i = 0; i < k * n; ++i) zu::complex_atoms(y)[i] = {double(i % 3), 1.0 - double(i % 4)};
    Array* z = zu::matrix_product(x, y);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->type, uint32_t(zu::COMPLEX));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double re = 0, im = 0;
            for (int p = 0; p < k; ++p) {
                zu::Complex a = zu::complex_atoms(x)[i * k + p], b = zu::complex_atoms(y)[p * n + j];
                re += a.re * b.re - a.im * b.im;
                im += a.re * b.im + a.im * b.re;
            }
            EXPECT_NEAR(zu::complex_atoms(z)[i * n + j].re, re, 1e-9);
            EXPECT_NEAR(zu::complex_atoms(z)[i * n + j].im, im, 1e-9);
        }
}

TEST_F(ProductTest, BoolCountsAndMixesWithInt) {
    Array* x = table(zu::BOOL, 2, 3);
    Array* y = table(zu::BOOL, 3, 2);
    const uint8_t xv[] = {1, 0, 1, 1, 1, 1}, yv[] = {1, 1, 0, 1, 1, 0};
    std::copy(xv, xv + 6, zu::bool_atoms(x));
    std::copy(yv, yv + 6, zu::bool_atoms(y));
    Array* z = zu::matrix_product(x, y);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->type, uint32_t(zu::INT));
    const int32_t want[] = {2, 1, 2, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zu::int_atoms(z)[i], want[i]);
    // a BOOL list against an INT table: 1 0 1 +/ . * 3 3 $ i. 9 is 6 8 10
    Array* list = zu::new_array(zu::BOOL, 3, 1, nullptr);
    const uint8_t lv[] = {1, 0, 1};
    std::copy(lv, lv + 3, zu::bool_atoms(list));
    Array* t = table(zu::INT, 3, 3);
    for (int i = 0; i < 9; ++i) zu::int_atoms(t)[i] = i;
    Array* r = zu::matrix_product(list, t);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->type, uint32_t(zu::INT));
    ASSERT_EQ(r->rank, 1);
    const int32_t rv[] = {6, 8, 10};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(zu::int_atoms(r)[i], rv[i]);
}

TEST_F(ProductTest, ComplexAndScalars) {
    Array* x = zu::new_array(zu::COMPLEX, 2, 1, nullptr);
    zu::complex_atoms(x)[0] = {1, 1};
    zu::complex_atoms(x)[1] = {0, 2};
    Array* z = zu::matrix_product(x, x);  // (1j1)^2 + (0j2)^2 = 0j2 - 4
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->type, uint32_t(zu::COMPLEX));
    EXPECT_EQ(z->rank, 0);
    EXPECT_EQ(zu::complex_atoms(z)[0].re, -4);
    EXPECT_EQ(zu::complex_atoms(z)[0].im, 2);
    // a scalar beside a list stands for a list of the inner length: 3 +/ . * 1 2 is 9
    Array* list = zu::int_range(2, 1, 1);
    Array* s = zu::matrix_product(zu::scalar_int(3), list);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rank, 0);
    EXPECT_EQ(zu::int_atoms(s)[0], 9);
    Array* both = zu::matrix_product(zu::scalar_int(3), zu::scalar_float(0.5));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(zu::float_atoms(both)[0], 1.5);
}

// 0 times an infinity is 0, as with the verb *; the infinity still counts elsewhere.
TEST_F(ProductTest, ZeroTimesInfinityIsZero) {
    Array* x = zu::new_array(zu::FLOAT, 2, 1, nullptr);
    zu::float_atoms(x)[0] = 0;
    zu::float_atoms(x)[1] = 1;
    Array* y = table(zu::FLOAT, 2, 2);
    const double yv[] = {zu::positive_infinity, 1, 2, zu::positive_infinity};
    std::copy(yv, yv + 4, zu::float_atoms(y));
    Array* z = zu::matrix_product(x, y);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(zu::float_atoms(z)[0], 2);
    EXPECT_TRUE(std::isinf(zu::float_atoms(z)[1]));
}

TEST_F(ProductTest, Errors) {
    expect_error(zu::matrix_product(zu::int_range(3, 0, 1), zu::int_range(2, 0, 1)), zu::LENGTH_ERROR);
    expect_error(zu::matrix_product(zu::c_string_noun("ab"), zu::int_range(2, 0, 1)), zu::DOMAIN_ERROR);
    EXPECT_EQ(zu::matrix_product(nullptr, zu::one), nullptr);
    EXPECT_FALSE(zu::error_pending());
    // empty arguments of any type: an empty inner axis gives zeros
    Array* z = zu::matrix_product(zu::c_string_noun(""), zu::c_string_noun(""));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->rank, 0);
    EXPECT_EQ(zu::int_atoms(z)[0], 0);
}

}  // namespace
