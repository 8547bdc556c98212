// tests/unit/atomic_test.cpp: the atomic-verb table (rows against their truth tables and
// the primitive table), the frame-and-cell agreement against a reference walk by index,
// the overflow-checked integer runs, the conversions, and the scalar routines (residues,
// gcd, complex division and power, factorial, binomial, the vectorisable logarithm) with
// their special cases and loop guards. Result types of sentences are in the transcripts.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>
#include "fixture.h"
#include "atomic/atomic.h"
#include "atomic/atomic_table.h"
#include "atomic/run_loops.h"

namespace {

using namespace zu;

constexpr double INF = std::numeric_limits<double>::infinity();

class AtomicTest : public zu_test::CoreFixture {};

Array* ints(std::vector<int32_t> shape, std::vector<int32_t> values) {
    int64_t n = axis_product(int64_t(shape.size()), shape.data());
    Array* a = new_array(INT, n, int64_t(shape.size()), shape.data());
    for (int64_t i = 0; i < n; ++i) int_atoms(a)[i] = values.empty() ? int32_t(i) : values[size_t(i) % values.size()];
    return a;
}

// ---- the table ------------------------------------------------------------------------

// Every boolean slot computes the truth table its row's boolean-function number names;
// every row is a verb of the primitive table and the map finds it.
TEST_F(AtomicTest, RowsAgreeWithTheirTruthTablesAndTheMap) {
    int rows = 0;
    for (int r = 1; r < ATOMIC_ROW_COUNT; ++r) {
        const AtomicRow& row = atomic_rows[r];
        ++rows;
        EXPECT_EQ(atomic_row_of_id(row.id), r);
        EXPECT_EQ(row_of_id(row.id).kind, uint32_t(VERB)) << int(row.id);
        for (int s : {0, 4}) {
            const AtomicSlot& slot = row.slots[s];
            ASSERT_TRUE(slot.run) << int(row.id);
            if (!(slot.flags & ARG_BOOL) || !(slot.flags & RESULT_BOOL)) continue;
            const uint8_t x[4] = {0, 0, 1, 1}, y[4] = {0, 1, 0, 1};
            uint8_t z[4];
            slot.run(x, y, z, 4, LOCKSTEP);
            int number = (z[0] << 3) | (z[1] << 2) | (z[2] << 1) | z[3];
            EXPECT_EQ(number, row.boolean_function) << "id " << int(row.id) << " slot " << s;
        }
    }
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(atomic_row_of_id(0x23), 0);  // # is not atomic
}

// ---- agreement ------------------------------------------------------------------------

// x * 1000 + y for each pair, so that the result shows which atoms were paired.
bool pair_code(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b) { return a * 1000 + b; });
    return true;
}

// The pairing by index: result index = frame index then cell index; each argument's atom
// is found from the leading parts of both, as long as its own frame and cell.
std::vector<int32_t> reference_pairs(Array* x, Array* y, int lr, int rr, std::vector<int32_t>* shape) {
    int kx = effective_rank(x->rank, lr), ky = effective_rank(y->rank, rr);
    int fx = x->rank - kx, fy = y->rank - ky;
    Array* lf = fy >= fx ? y : x;
    Array* lc = kx <= ky ? y : x;
    int frame = std::max(fx, fy), cell = std::max(kx, ky), cell_start = kx <= ky ? fy : fx;
    shape->assign(lf->shape, lf->shape + frame);
    shape->insert(shape->end(), lc->shape + cell_start, lc->shape + cell_start + cell);
    int64_t total = axis_product(int64_t(shape->size()), shape->data());
    std::vector<int32_t> out;
    std::vector<int32_t> index(shape->size(), 0);
    auto offset = [&](Array* a, int f, int k) {
        int64_t o = 0;
        for (int i = 0; i < f; ++i) o = o * a->shape[i] + index[size_t(i)];
        for (int i = 0; i < k; ++i) o = o * a->shape[f + i] + index[size_t(frame + i)];
        return o;
    };
    for (int64_t t = 0; t < total; ++t) {
        out.push_back(int_atoms(x)[offset(x, fx, kx)] * 1000 + int_atoms(y)[offset(y, fy, ky)]);
        for (int i = int(index.size()) - 1; i >= 0 && ++index[size_t(i)] == (*shape)[size_t(i)]; --i) index[size_t(i)] = 0;
    }
    return out;
}

TEST_F(AtomicTest, AgreementPairsCellsAsTheIndexWalkDoes) {
    struct Case {
        std::vector<int32_t> xs, ys;
        int lr, rr;
    } cases[] = {
        {{}, {}, 0, 0},              {{}, {5}, 0, 0},           {{4}, {}, 0, 0},
        {{3}, {3}, 0, 0},            {{2}, {2, 3}, 0, 0},       {{2, 3}, {2}, 0, 0},
        {{2, 3}, {2, 3, 4}, 0, 0},   {{3}, {2, 3}, 1, 1},       {{2, 3}, {2}, 1, 0},
        {{2, 2}, {2, 2}, 1, 2},      {{3}, {2, 3}, 1, -1},      {{2, 3}, {2, 3, 4}, -1, -1},
        {{2}, {3}, 0, 1},            {{2, 3}, {3}, 1, 1},    {{2, 1, 3}, {2, 1, 3, 2}, 2, 3},
        {{2, 3}, {2, 3}, 127, 127},  {{3, 2}, {2}, 0, 127},
    };
    for (const Case& c : cases) {
        Array* x = ints(c.xs, {});
        Array* y = ints(c.ys, {});
        std::vector<int32_t> shape;
        std::vector<int32_t> want = reference_pairs(x, y, c.lr, c.rr, &shape);
        bool overflow = true;
        Array* z = agree_ranked(x, y, INT, pair_code, c.lr, c.rr, &overflow);
        ASSERT_TRUE(z) << "ranks " << c.lr << " " << c.rr;
        EXPECT_FALSE(overflow);
        EXPECT_EQ(std::vector<int32_t>(z->shape, z->shape + z->rank), shape);
        EXPECT_EQ(std::vector<int32_t>(int_atoms(z), int_atoms(z) + z->atoms), want)
            << "shapes " << c.xs.size() << " " << c.ys.size() << " ranks " << c.lr << " " << c.rr;
    }
}

TEST_F(AtomicTest, DisagreeingFramesOrCellsAreLengthErrors) {
    struct Case {
        std::vector<int32_t> xs, ys;
        int lr, rr;
    } cases[] = {
        {{3}, {4}, 0, 0}, {{2, 3}, {3, 2}, 0, 0}, {{3}, {2, 3}, 0, 0}, {{3}, {2, 3}, 2, 2}, {{2}, {3, 2}, 0, -1},
        {{2, 3}, {4, 3}, 1, 1},
    };
    for (const Case& c : cases) {
        clear_error();
        bool overflow;
        SCOPED_TRACE(c.xs.size() * 10 + c.ys.size());
        EXPECT_EQ(agree_ranked(ints(c.xs, {}), ints(c.ys, {}), INT, pair_code, c.lr, c.rr, &overflow), nullptr);
        EXPECT_EQ(pending_error, LENGTH_ERROR);
    }
}

// ---- overflow-checked integer runs ------------------------------------------------------

TEST_F(AtomicTest, CheckedRunsMatchWideArithmeticAndReportOverflow) {
    const int32_t big = std::numeric_limits<int32_t>::max(), low = std::numeric_limits<int32_t>::min();
    struct Case {
        AtomRun run;
        int64_t (*wide)(int64_t, int64_t);
    } cases[] = {
        {add_int_checked, [](int64_t a, int64_t b) { return a + b; }},
        {subtract_int_checked, [](int64_t a, int64_t b) { return a - b; }},
        {times_int_checked, [](int64_t a, int64_t b) { return a * b; }},
    };
    const int32_t values[] = {0, 1, -1, 2, -2, 46340, 46341, -46341, 65536, big, big - 1, low, low + 1};
    for (const Case& c : cases) {
        for (int32_t a : values) {
            for (int32_t b : values) {
                int32_t z = 0;
                int64_t w = c.wide(a, b);
                bool fits = w >= low && w <= big;
                EXPECT_EQ(c.run(&a, &b, &z, 1, LOCKSTEP), fits) << a << " " << b;
                if (fits) {
                    EXPECT_EQ(z, w) << a << " " << b;
                }
            }
        }
    }
    // a long run, fixed operand and in place: the one overflowing atom lies past the first
    // blocks, and everything before it is still right
    std::vector<int32_t> y(20000, 3);
    y[17000] = big;
    int32_t one_atom = 1;
    EXPECT_FALSE(add_int_checked(&one_atom, y.data(), y.data(), int64_t(y.size()), LEFT_FIXED));
    EXPECT_EQ(y[0], 4);
    EXPECT_EQ(y[16999], 4);
    y[17000] = 5;
    std::vector<int32_t> z(y.size());
    EXPECT_TRUE(times_int_checked(y.data(), &one_atom, z.data(), int64_t(y.size()), RIGHT_FIXED));
    EXPECT_EQ(z, y);
}

// ---- conversions and tolerance ---------------------------------------------------------------

TEST_F(AtomicTest, ConversionsDemoteOnlyFittingValues) {
    auto floats = [](std::initializer_list<double> v) {
        Array* a = new_array(FLOAT, int64_t(v.size()), 1, nullptr);
        int i = 0;
        for (double d : v) float_atoms(a)[i++] = d;
        return a;
    };
    Array* b = convert_if_possible(floats({0.0, -0.0, 1.0}), BOOL);
    ASSERT_EQ(b->type, uint32_t(BOOL));  // minus zero is zero
    EXPECT_EQ(bool_atoms(b)[1], 0);
    EXPECT_EQ(convert_if_possible(floats({2.0}), BOOL)->type, uint32_t(FLOAT));
    Array* i = convert_if_possible(floats({2147483647.0, -2147483648.0, 3 * (1 + 1e-15)}), INT);
    ASSERT_EQ(i->type, uint32_t(INT));
    EXPECT_EQ(int_atoms(i)[2], 3);
    EXPECT_EQ(convert_if_possible(floats({2147483648.0}), INT)->type, uint32_t(FLOAT));
    EXPECT_EQ(convert_if_possible(floats({std::nan("")}), INT)->type, uint32_t(FLOAT));
    EXPECT_EQ(demote_to_smallest_exact(floats({3 * (1 + 1e-15)}))->type, uint32_t(FLOAT));
    EXPECT_EQ(demote_to_smallest(floats({3 * (1 + 1e-15)}))->type, uint32_t(INT));
    EXPECT_EQ(tolerance.standard, tolerance.comparison);  // restored
    Array* text = c_string_noun("ab");
    EXPECT_EQ(convert_if_possible(text, FLOAT), text);
    EXPECT_FALSE(error_pending());
    EXPECT_EQ(convert_or_fail(text, FLOAT), nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

TEST_F(AtomicTest, TolerantComparisons) {
    EXPECT_TRUE(tolerant_equal(1, 1 + 1e-14));
    EXPECT_FALSE(tolerant_equal(0, 1e-300));
    EXPECT_FALSE(tolerant_equal(-1e-300, 1e-300));
    EXPECT_FALSE(tolerant_equal(INF, 1e308));
    EXPECT_TRUE(tolerant_equal(INF, INF));
    EXPECT_FALSE(tolerant_less(1, 1 + 1e-15));
    EXPECT_TRUE(tolerant_less_equal(1 + 1e-15, 1));
    EXPECT_EQ(tolerant_floor(2.99999999999999), 3);
    EXPECT_EQ(tolerant_floor(-2.5), -3);
    EXPECT_EQ(tolerant_ceiling(2.00000000000001), 2);
    Complex a{1, 1}, b{1 + 1e-15, 1};
    EXPECT_TRUE(complex_tolerant_equal(a, b));
    EXPECT_FALSE(complex_tolerant_equal({0, 0}, {1e-300, 0}));
    EXPECT_FALSE(complex_tolerant_equal({INF, 0}, {5, 0}));
    EXPECT_TRUE(complex_tolerant_equal({1e308, 1e308}, {1e308 * (1 + 1e-15), 1e308}));
    EXPECT_FALSE(complex_tolerant_equal({1e-5, 1e-5}, {-1e-5, -1e-5}));
}

// ---- scalar routines ----------------------------------------------------------------------

TEST_F(AtomicTest, ResiduesAndDivisors) {
    const int32_t low = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t x, y, residue;
    } ints_cases[] = {{3, 10, 1}, {3, -1, 2}, {-3, 10, -2}, {-3, 1, -2}, {0, 7, 7}, {-1, low, 0}, {5, low, 2}, {low, 5, low + 5}};
    for (const Case& c : ints_cases) EXPECT_EQ(integer_residue(c.x, c.y), c.residue) << c.x << " " << c.y;
    EXPECT_EQ(float_residue(0.1, 0.3), 0);
    EXPECT_EQ(float_residue(2.5, -1), 1.5);
    EXPECT_EQ(float_residue(0, 4.5), 4.5);
    EXPECT_EQ(float_gcd(0.5, 0.75), 0.25);
    EXPECT_EQ(float_gcd(2.5, 0), 2.5);
    EXPECT_EQ(float_gcd(-12, 18), 6);
    // NaN and infinities cannot make Euclid's loop run for ever
    EXPECT_TRUE(std::isnan(float_gcd(std::nan(""), 3)));
    float_gcd(INF, INF);
    Complex g = complex_gcd({std::nan(""), 1}, {2, 3});
    EXPECT_TRUE(std::isnan(g.re));
    Complex q = complex_gcd({4, 2}, {6, 3});
    EXPECT_EQ(q.re, 2);
    EXPECT_EQ(q.im, 1);
    Complex r = complex_residue({2, 0}, {3, 1});  // the quotient 1.5j0.5 floors to 2
    EXPECT_EQ(r.re, -1);
    EXPECT_EQ(r.im, 1);
}

TEST_F(AtomicTest, ComplexDivisionAndPowerSpecialCases) {
    struct Division {
        Complex x, y, want;
    } divisions[] = {
        {{0, 0}, {0, 0}, {0, 0}},   {{3, 4}, {0, 0}, {0, INF}},   {{5, 1}, {0, 0}, {INF, 0}},
        {{-5, 1}, {0, 0}, {-INF, 0}}, {{1, -1}, {0, 0}, {0, -INF}}, {{1, 0}, {0, 2}, {0, -0.5}},
        {{10, 5}, {1, 2}, {4, -3}},
    };
    for (const Division& d : divisions) {
        Complex z = complex_divide(d.x, d.y);
        EXPECT_EQ(z.re, d.want.re) << d.x.re << "j" << d.x.im;
        EXPECT_EQ(z.im, d.want.im) << d.x.re << "j" << d.x.im;
    }
    struct Power {
        Complex x, y, want;
    } powers[] = {
        {{0, 0}, {0, 0}, {1, 0}},   {{0, 0}, {-1, 0}, {INF, 0}}, {{0, 0}, {2, 0}, {0, 0}},
        {{2, 0}, {10, 0}, {1024, 0}}, {{2, 0}, {-2, 0}, {0.25, 0}}, {{-4, 0}, {0.5, 0}, {0, 2}},
        {{-2, 0}, {3, 0}, {-8, 0}},
    };
    for (const Power& p : powers) {
        Complex z = complex_power(p.x, p.y);
        if (std::isinf(p.want.re)) EXPECT_EQ(z.re, p.want.re);
        else EXPECT_NEAR(z.re, p.want.re, 1e-12) << p.x.re << " ^ " << p.y.re;
        EXPECT_NEAR(z.im, p.want.im, 1e-12) << p.x.re << " ^ " << p.y.re;
    }
    EXPECT_EQ(complex_power({-4, 0}, {0.5, 0}).re, 0);  // exactly, not merely near
    EXPECT_EQ(complex_power({3, 0}, {20, 0}).re, 3486784401.0);
}

TEST_F(AtomicTest, FactorialAndBinomial) {
    EXPECT_EQ(factorial_real(5), 120);
    EXPECT_EQ(factorial_real(0), 1);
    EXPECT_EQ(factorial_real(-1), INF);
    EXPECT_EQ(factorial_real(-2), -INF);
    EXPECT_EQ(factorial_real(171), INF);
    // the rational approximation of gamma is good to about 1e-9
    EXPECT_NEAR(factorial_real(0.5), 0.886226925452758, 1e-9);
    EXPECT_NEAR(factorial_real(-0.5), 1.772453850905516, 2e-9);
    EXPECT_NEAR(factorial_real(2.5), 3.323350970447843, 4e-9);
    struct Case {
        double x, y, want;
    } cases[] = {{2, 5, 10}, {5, 2, 0}, {2, -3, 6}, {-5, -3, 6}, {-3, -5, 0}, {0, 0, 1}, {3, -2, -4},
                 {-2, 3, 0}, {0.5, 0.5, 1}, {1.5, 0.5, 0}, {0, 0.5, 1}, {30, 60, 118264581564861424.0}};
    for (const Case& c : cases) EXPECT_NEAR(binomial_real(c.x, c.y), c.want, std::fabs(c.want) * 1e-12) << c.x << " ! " << c.y;
    EXPECT_FALSE(error_pending());
    EXPECT_EQ(binomial_real(0.5, -2), 0);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
    clear_error();
    EXPECT_EQ(choose_exact(500, 1e300), INF);
    // arguments that would need some 1e300 or 1e15 factor steps end at once
    auto start = std::chrono::steady_clock::now();
    binomial_real(0.5, 1e300);
    binomial_real(1e15 + 0.25, 1e15 + 0.5);
    binomial_real(100, 1e15 + 0.5);
    EXPECT_TRUE(std::isnan(binomial_real(INF, -1e300)));  // choose_exact of two infinities
    EXPECT_EQ(binomial_real(2, INF), INF);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The logarithm the FLOAT path uses is within one unit in the last place of the C
// library's over the whole range, subnormals included, and exact at the special values.
TEST_F(AtomicTest, RealLogarithm) {
    EXPECT_EQ(real_log(0), -INF);
    EXPECT_EQ(real_log(-0.0), -INF);
    EXPECT_EQ(real_log(INF), INF);
    EXPECT_TRUE(std::isnan(real_log(-1)));
    EXPECT_TRUE(std::isnan(real_log(std::nan(""))));
    EXPECT_EQ(real_log(1), 0);
    uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        uint64_t bits = state >> 1;  // any positive double, subnormals included
        double x;
        std::memcpy(&x, &bits, 8);
        if (!std::isfinite(x) || x == 0) continue;
        double want = std::log(x), got = real_log(x);
        double ulp = std::nextafter(std::fabs(want), INF) - std::fabs(want);
        ASSERT_LE(std::fabs(got - want), ulp) << x;
    }
}

// ^. of a FLOAT list takes the vector loops (eight atoms at a time where the processor
// can) and a second pass for the unusual atoms: every atom must be what real_log gives.
TEST_F(AtomicTest, LogarithmOfAListMatchesTheScalarRoutine) {
    const int64_t n = 1003;  // not a multiple of the vector width
    Array* y = new_array(FLOAT, n, 1, nullptr);
    uint64_t state = 99;
    for (int64_t i = 0; i < n; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        float_atoms(y)[i] = std::ldexp(double(state >> 11) / 9007199254740992.0 + 0.5, int(state % 200) - 100);
    }
    float_atoms(y)[5] = 0;
    float_atoms(y)[17] = 4e-320;
    float_atoms(y)[1001] = INF;
    Array* z = natural_log(y, nullptr);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->type, uint32_t(FLOAT));
    for (int64_t i = 0; i < n; ++i) {
        double want = real_log(float_atoms(y)[i]);
        ASSERT_EQ(std::memcmp(&float_atoms(z)[i], &want, 8), 0) << i << " " << float_atoms(y)[i];
    }
    float_atoms(y)[900] = -1;  // one negative atom: complex results
    z = natural_log(y, nullptr);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->type, uint32_t(COMPLEX));
    EXPECT_NEAR(complex_atoms(z)[900].im, 3.141592653589793, 1e-15);
}

TEST_F(AtomicTest, CircleFunctionsRejectBadLeftArguments) {
    for (Complex k : {Complex{13, 0}, Complex{1.5, 0}, Complex{1, 1}, Complex{-13, 0}}) {
        clear_error();
        Complex z = circle_function(k, {1, 0});
        EXPECT_EQ(pending_error, DOMAIN_ERROR);
        EXPECT_EQ(z.re, 0);
    }
    clear_error();
    EXPECT_EQ(circle_function({5, 0}, {710, 0}).re, INF);  // sinh 710 through sine at 710i
    EXPECT_EQ(circle_function({6, 0}, {-710, 0}).re, INF);
    EXPECT_NEAR(circle_function({-6, 0}, {0.5, 0}).im, std::acos(0.5), 1e-15);
    EXPECT_FALSE(error_pending());
}

}  // namespace
