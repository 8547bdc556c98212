// tests/unit/matrix_test.cpp: the building blocks of %. called directly: the factors of
// the QR decomposition (shape, type, exact zeros below the diagonal, orthonormal columns,
// the product giving back the table), the triangular inverse, the rational rounding, the
// errors of ranks and lengths, and the services that apply them to 2-cells.
#include <cmath>
#include <cstdint>
#include <string>
#include "atomic/atomic.h"
#include "fixture.h"
#include "verbs/matrix.h"
#include "verbs/product.h"

namespace {

using zu::Array;
using zu::Complex;

// Sentences are run by the interpreter to build the arguments, so each case reads as the language
// writes it. The helpers then read results atom by atom, whatever numeric type came back.
class MatrixTest : public zu_test::CoreFixture {
protected:
    // The value of a sentence.
    static Array* value(const std::string& sentence) {
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A failed
        // sentence therefore comes back as null, and callers have to check before they use it.
        Array* r = zu::execute(zu::c_string_noun(sentence.c_str()), nullptr);
        EXPECT_NE(r, nullptr) << sentence;
        return r;
    }
    // Widens a real atom to a complex one with imaginary part 0, so real and complex results share
    // one comparison. The index is flat, row by row: item (i, j) of a table with n columns is i *
    // n + j.
    static Complex at(Array* a, int64_t i) {
        switch (a->type) {
            case zu::BOOL: return {double(zu::bool_atoms(a)[i]), 0};
            case zu::INT: return {double(zu::int_atoms(a)[i]), 0};
            case zu::FLOAT: return {zu::float_atoms(a)[i], 0};
            default: return zu::complex_atoms(a)[i];
        }
    }
    static double distance(Complex a, Complex b) { return std::hypot(a.re - b.re, a.im - b.im); }
    // Clearing the error at the end lets several failing calls follow one another in one test
    // without the first error showing up in the next.
    static void expect_error(Array* r, int n) {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(int(zu::pending_error), n);
        zu::clear_error();
    }
};

// Tall, square, one-column and complex tables, a list taken as a column.
TEST_F(MatrixTest, QrFactorsReproduceTheTable) {
    // Each table has at least as many rows as columns, and its columns must be independent,
    // because the loop below demands a diagonal of R that is strictly positive.
    const char* tables[] = {
        "5 3$3 1 4 1 5 9 2 6 5 3 5 8 9 7 9",
        "4 4$2 0 1 3 1 1 0 2 0 4 1 1 3 0 2 5",
        "3 1$1 2 2",
        "1 2 2",
        "7 5$0.5 1 2 _1 3 4 0.25 1 0 2 1 1 1 3 _2 0 1 2 1 1 5 _3 1 0 2 2 1 4 1 0 1 1 1 1 6",
        "3 2$1j1 2 0j1 3 1 2j_1",
        "2 1$3j4 0",
        // past 16 columns: Householder reflections, signs turned to give positive lengths
        "(40 20 $ 0.5 * 7 | i. 11) - 40 20 {. 3 * =/~ i. 40",
        "(24 24 $ 5 | i. 7) + 24 24 {. 9 * =/~ i. 24",
    };
    for (const char* sentence : tables) {
        SCOPED_TRACE(sentence);
        Array* a = value(sentence);
        ASSERT_NE(a, nullptr);
        // A list has no second axis and counts as one column: 1 2 2 gives m = 3 and n = 1, so Q is
        // 3 by 1 and R is 1 by 1.
        int64_t m = a->shape[0], n = a->rank > 1 ? a->shape[1] : 1;
        Array* qr = zu::qr_decompose(a);
        ASSERT_NE(qr, nullptr);
        ASSERT_EQ(qr->type, uint32_t(zu::BOXED));
        ASSERT_EQ(qr->atoms, 2);
        Array* q = zu::box_atoms(qr)[0];
        Array* r = zu::box_atoms(qr)[1];
        ASSERT_EQ(q->rank, 2);
        ASSERT_EQ(r->rank, 2);
        EXPECT_EQ(q->shape[0], m);
        EXPECT_EQ(q->shape[1], n);
        EXPECT_EQ(r->shape[0], n);
        EXPECT_EQ(r->shape[1], n);
        bool complex = a->type == zu::COMPLEX;
        EXPECT_EQ(q->type, complex ? uint32_t(zu::COMPLEX) : uint32_t(zu::FLOAT));
        // With a single column R holds just the column's length, which is real even for complex
        // input: 3j4 0 has length 5.
        EXPECT_EQ(r->type, complex && n > 1 ? uint32_t(zu::COMPLEX) : uint32_t(zu::FLOAT));
        for (int64_t i = 0; i < n; ++i) {
            Complex d = at(r, i * n + i);
            // Flipping the sign of a column of Q and of the matching row of R leaves the product
            // unchanged, so only this check pins the signs down.
            EXPECT_GT(d.re, 0);
            EXPECT_EQ(d.im, 0);
            for (int64_t j = 0; j < i; ++j) EXPECT_EQ(distance(at(r, i * n + j), {0, 0}), 0);
        }
        // Item (i, j) is the inner product of columns i and j of Q. Complex columns need the
        // conjugate: a plain transpose would not give the identity.
        Array* qtq = zu::matrix_product(zu::conjugate(zu::transpose(q, nullptr), nullptr), q);
        Array* back = zu::matrix_product(q, r);
        ASSERT_TRUE(qtq && back);
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                EXPECT_LT(distance(at(qtq, i * n + j), {i == j ? 1.0 : 0.0, 0}), 1e-12);
        for (int64_t i = 0; i < m * n; ++i) EXPECT_LT(distance(at(back, i), at(a, i)), 1e-12);
    }
}

TEST_F(MatrixTest, QrOfEmptyAndScalar) {
    // No rows and no columns is valid input: the result is still two boxes, each holding an empty
    // array.
    Array* qr = zu::qr_decompose(value("0 0$0"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(zu::box_atoms(qr)[0]->atoms, 0);
    EXPECT_EQ(zu::box_atoms(qr)[1]->atoms, 0);
    qr = zu::qr_decompose(value("_5"));
    ASSERT_NE(qr, nullptr);
    Array* q = zu::box_atoms(qr)[0];
    Array* r = zu::box_atoms(qr)[1];
    ASSERT_EQ(q->atoms, 1);
    EXPECT_EQ(q->rank, 2);
    // The sign goes to Q, as R keeps a positive diagonal: _5 is _1 times 5.
    EXPECT_EQ(zu::float_atoms(q)[0], -1);
    EXPECT_EQ(zu::float_atoms(r)[0], 5);
}

// Garbage below the diagonal is never read; the inverse has exact zeros there.
TEST_F(MatrixTest, TriangularInverse) {
    // Both tables agree on and above the diagonal. The inverse is taken of the one with 9s below
    // it but multiplied by the clean one, so a 9 that was read would spoil the identity.
    Array* r = value("5 5$2 1 3 _1 4 9 3 1 2 1 9 9 4 2 2 9 9 9 0.5 1 9 9 9 9 5");
    Array* upper = value("5 5$2 1 3 _1 4 0 3 1 2 1 0 0 4 2 2 0 0 0 0.5 1 0 0 0 0 5");
    ASSERT_TRUE(r && upper);
    Array* v = zu::triangular_inverse(r);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type, uint32_t(zu::FLOAT));
    Array* product = zu::matrix_product(upper, v);
    ASSERT_NE(product, nullptr);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(zu::float_atoms(product)[i * 5 + j], i == j ? 1.0 : 0.0, 1e-12);
            // Compared exactly, since the tolerance above would let tiny nonzero leftovers pass.
            if (j < i) {
                EXPECT_EQ(zu::float_atoms(v)[i * 5 + j], 0);
            }
        }
    // The result keeps the rank of its argument: a one-item list gives a list, a scalar gives a
    // scalar.
    Array* list = zu::triangular_inverse(value(",4"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rank, 1);
    EXPECT_EQ(zu::float_atoms(list)[0], 0.25);
    Array* scalar = zu::triangular_inverse(value("2"));
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->rank, 0);
    EXPECT_EQ(zu::float_atoms(scalar)[0], 0.5);
}

TEST_F(MatrixTest, RankAndLengthErrors) {
    struct Case {
        // Chooses the routine under test. QR refuses only tables wider than tall, while the
        // inverse wants square ones, so 3 2$1 and the list 1 2 3, a column of three, fail just for
        // the inverse.
        bool qr;
        const char* sentence;
        int error;
    } cases[] = {
        {true, "2 2 2$1", zu::RANK_ERROR},     {true, "2 3$1", zu::LENGTH_ERROR},
        {false, "2 2 2$1", zu::RANK_ERROR},    {false, "2 3$1", zu::LENGTH_ERROR},
        {false, "3 2$1", zu::LENGTH_ERROR},    {false, "1 2 3", zu::LENGTH_ERROR},
        {true, "2 2$'abcd'", zu::DOMAIN_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        Array* a = value(c.sentence);
        ASSERT_NE(a, nullptr);
        expect_error(c.qr ? zu::qr_decompose(a) : zu::triangular_inverse(a), c.error);
    }
    // A null argument passes through as null without raising an error of its own.
    EXPECT_EQ(zu::qr_decompose(nullptr), nullptr);
    EXPECT_EQ(zu::triangular_inverse(nullptr), nullptr);
    EXPECT_FALSE(zu::error_pending());
}

// D is the rounded |product| of the diagonal: 3 rounds to thirds in place; 0 and a
// product past 1e20 leave the values alone.
TEST_F(MatrixTest, RationalRound) {
    // With diagonal 1.5 and 2, D is 3; the 7 above it plays no part. Then 0.3333333333333 * 3
    // rounds to 1, and 1 / 3 is stored. A diagonal of 0.4 and 1 rounds to D = 0, and 1e11 * 1e10
    // is 1e21, past the limit.
    struct Case {
        const char* r;
        double in, out;
    } cases[] = {
        {"2 2$1.5 7 0 2", 0.3333333333333, 1.0 / 3},
        {"2 2$_1.5 7 0 2", -0.6666666666, -2.0 / 3},
        {"2 2$0.4 0 0 1", 0.3333333333333, 0.3333333333333},
        {"2 2$1e11 0 0 1e10", 0.3333333333333, 0.3333333333333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        Array* r = value(c.r);
        Array* v = zu::scalar_float(c.in);
        ASSERT_TRUE(r && v);
        EXPECT_EQ(zu::rational_round(r, v), v);
        // Exact comparison matters: input and result differ by only about 3e-14, which a usual
        // tolerance would hide.
        EXPECT_EQ(zu::float_atoms(v)[0], c.out);
    }
}

// The services split larger arrays into tables: two boxes for each, inverses of each.
TEST_F(MatrixTest, ServicesApplyToTables) {
    // Two tables of 3 by 2 go in; the result has one row per table, with the two factors along the
    // second axis.
    Array* qr = zu::qr_service(value("2 3 2$1 0 0 1 1 1 2 0 0 2 0 0"), nullptr);
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->type, uint32_t(zu::BOXED));
    ASSERT_EQ(qr->rank, 2);
    EXPECT_EQ(qr->shape[0], 2);
    EXPECT_EQ(qr->shape[1], 2);
    Array* v = zu::triangular_inverse_service(value("2 2 2$2 1 0 4 1 0 0 1"), nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->rank, 3);
    // For 2 1 over 0 4 the corner is -1 / (2 * 4) = -0.125; the second table, the identity, is its
    // own inverse. These values are exact in binary, so no tolerance is needed.
    const double expected[] = {0.5, -0.125, 0, 0.25, 1, 0, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zu::float_atoms(v)[i], expected[i]);
}

}  // namespace
