// tests/unit/search_test.cpp: index-of, match, string search and grade called as builders
// on inputs large enough to take the hash, direct, radix and merge paths, each checked
// against a plain quadratic or std::stable_sort reference; the exact comparison when the
// tolerance is zero; boxes with fill; deeply nested boxes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "fixture.h"
#include "atomic/atomic.h"
#include "verbs/grade.h"
#include "verbs/search.h"

namespace {

using zu::Array;

class SearchTest : public zu_test::CoreFixture {
protected:
    void TearDown() override {
        zu::tolerance.comparison = zu::tolerance.standard;
        CoreFixture::TearDown();
    }
    static Array* ints(const std::vector<int32_t>& v, std::vector<int32_t> shape = {}) {
        if (shape.empty()) shape = {int32_t(v.size())};
        Array* a = zu::new_array(zu::INT, int64_t(v.size()), int64_t(shape.size()), shape.data());
        std::copy(v.begin(), v.end(), zu::int_atoms(a));
        return a;
    }
    static Array* floats(const std::vector<double>& v) {
        Array* a = zu::new_array(zu::FLOAT, int64_t(v.size()), 1, nullptr);
        std::copy(v.begin(), v.end(), zu::float_atoms(a));
        return a;
    }
    static Array* text(const std::string& s) { return zu::string_noun(int64_t(s.size()), s.data()); }
    static Array* boxes(const std::vector<Array*>& contents) {
        Array* a = zu::new_array(zu::BOXED, int64_t(contents.size()), 1, nullptr);
        std::copy(contents.begin(), contents.end(), zu::box_atoms(a));
        return a;
    }
    static std::vector<int32_t> values(Array* a) {
        EXPECT_NE(a, nullptr);
        if (!a) return {};
        return std::vector<int32_t>(zu::int_atoms(a), zu::int_atoms(a) + a->atoms);
    }
    // x i. y by comparing every item with every cell, for items of w atoms.
    template <typename T, typename Same>
    static std::vector<int32_t> naive_index(const std::vector<T>& x, const std::vector<T>& y, size_t w, Same same) {
        size_t n = x.size() / w;
        std::vector<int32_t> r;
        for (size_t j = 0; j < y.size() / w; ++j) {
            size_t k = 0;
            while (k < n && !std::equal(x.begin() + k * w, x.begin() + (k + 1) * w, y.begin() + j * w, same)) ++k;
            r.push_back(int32_t(k));
        }
        return r;
    }
};

std::vector<int32_t> random_ints(size_t n, int32_t lo, int32_t hi, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<int32_t> v(n);
    for (auto& e : v) e = d(g);
    return v;
}

// The paths of x i. y for single integers: direct table (small values), hash table (values
// far apart or negative), self-search; all against the quadratic reference.
TEST_F(SearchTest, IntegerPathsAgreeWithReference) {
    struct Case {
        int32_t lo, hi;
    } cases[] = {{0, 300}, {-50, 50}, {0, 2000000000}, {-2147483647 - 1, 2147483647}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        std::vector<int32_t> x = random_ints(1500, c.lo, c.hi, seed++);
        std::vector<int32_t> y = random_ints(700, c.lo, c.hi, seed++);
        y.insert(y.end(), x.begin(), x.begin() + 700);
        auto eq = [](int32_t a, int32_t b) { return a == b; };
        Array* ax = ints(x);
        EXPECT_EQ(values(zu::index_of(ax, ints(y), nullptr)), naive_index(x, y, 1, eq)) << c.lo << " " << c.hi;
        EXPECT_EQ(values(zu::index_of(ax, ax, nullptr)), naive_index(x, x, 1, eq)) << "self " << c.hi;
        EXPECT_EQ(values(zu::self_index(ax)), naive_index(x, x, 1, eq));
    }
}

// Rows of several atoms: byte hashing for rows of 2 and 3 INTs, and rows that differ only
// in their middle atoms.
TEST_F(SearchTest, RowsAgreeWithReference) {
    for (int32_t w : {2, 3, 5}) {
        std::vector<int32_t> x = random_ints(size_t(400 * w), 0, 3, unsigned(w));
        std::vector<int32_t> y = random_ints(size_t(300 * w), 0, 3, unsigned(w + 10));
        auto eq = [](int32_t a, int32_t b) { return a == b; };
        Array* ax = ints(x, {400, w});
        Array* ay = ints(y, {300, w});
        EXPECT_EQ(values(zu::index_of(ax, ay, nullptr)), naive_index(x, y, size_t(w), eq)) << w;
        EXPECT_EQ(values(zu::self_index(ax)), naive_index(x, x, size_t(w), eq)) << w;
    }
}

// Tolerant search of floats finds every tolerantly equal value, on both sides of a power of
// two; with the tolerance zero only identical values are found.
TEST_F(SearchTest, FloatToleranceAndExactness) {
    std::mt19937 g(5);
    std::uniform_real_distribution<double> d(-4, 4);
    std::vector<double> x(2000), y;
    for (auto& e : x) e = d(g);
    x[0] = 1.0, x[1] = -2.0, x[2] = 0.0;
    for (size_t i = 0; i < 500; ++i) y.push_back(x[i] * (1 + 1e-14 * double(i % 5) - 2e-14));
    y.push_back(0.99999999999999);
    y.push_back(-2.00000000000001);
    y.push_back(-0.0);
    for (size_t i = 0; i < 100; ++i) y.push_back(d(g));
    auto tolerant = [](double a, double b) { return zu::tolerant_equal(a, b); };
    Array* ax = floats(x);
    Array* ay = floats(y);
    EXPECT_EQ(values(zu::index_of(ax, ay, nullptr)), naive_index(x, y, 1, tolerant));
    EXPECT_EQ(values(zu::self_index(ax)), naive_index(x, x, 1, tolerant));

    zu::tolerance.comparison = 0;
    auto exact = [](double a, double b) { return std::memcmp(&a, &b, 8) == 0; };
    EXPECT_EQ(values(zu::index_of(ax, ay, nullptr)), naive_index(x, y, 1, exact));
    Array* one_two = ints({1, 2, 3});
    Array* near_one = floats({1 + 1e-15});
    EXPECT_EQ(values(zu::index_of(one_two, near_one, nullptr)), std::vector<int32_t>{3});
    EXPECT_FALSE(zu::is_match(ints({1}), floats({1.00000000000001})));
    EXPECT_TRUE(zu::is_match(ints({1}), floats({1.0})));
}

// Floats that differ only in their low bits, packed around powers of two (where the
// buckets of the hash change width) and reaching the very edge of the tolerance on both
// sides: the hashed search finds exactly what comparing every pair finds, at the standard
// tolerance, at the largest a fit allows and at a tiny one.
TEST_F(SearchTest, CloseFloatsAgreeWithReferenceAtEveryTolerance) {
    for (double t : {zu::tolerance.standard, 5.820766091e-11, 1e-20}) {
        zu::tolerance.comparison = t;
        std::vector<double> x, y;
        for (double base : {1.0, 2.0, 0.75, -1.0, 1e300, 3e-300}) {
            for (int k = -120; k <= 120; ++k) {
                x.push_back(base * (1 + double(k) * t / 7));
                x.push_back(std::nextafter(base, 0.0) * (1 - double(k) * 1e-17));
            }
            for (double f : {1 - t, 1 / (1 - t), 1 + t, 1 - 2 * t, 1.0})
                for (double v : {base, std::nextafter(base, 0.0), base * (1 + 60 * t / 7)})
                    y.push_back(v * f), y.push_back(std::nextafter(v * f, 0.0)),
                        y.push_back(std::nextafter(v * f, 1e308));
        }
        y.insert(y.end(), x.begin(), x.end());
        auto tolerant = [](double a, double b) { return zu::tolerant_equal(a, b); };
        Array* ax = floats(x);
        EXPECT_EQ(values(zu::index_of(ax, floats(y), nullptr)), naive_index(x, y, 1, tolerant)) << t;
        EXPECT_EQ(values(zu::self_index(ax)), naive_index(x, x, 1, tolerant)) << t;
    }
}

// Boxes: contents compared by match; a box with fill matches a plain box only when its fill
// is the default one.
TEST_F(SearchTest, BoxesAndBoxesWithFill) {
    Array* x = boxes({text("ab"), ints({1, 2}), floats({2.5}), zu::empty});
    Array* y = boxes({floats({1, 2}), text("ab"), text("b"), ints({}), floats({2.5000000000001})});
    EXPECT_EQ(values(zu::index_of(x, y, nullptr)), (std::vector<int32_t>{1, 0, 4, 3, 2}));

    Array* plain = boxes({ints({1}), ints({2})});
    Array* filled = zu::boxed_to_boxfill(plain);  // fills missing: the default fill 0
    EXPECT_EQ(values(zu::index_of(plain, filled, nullptr)), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(zu::is_match(plain, filled));
    zu::box_atoms(filled)[2] = text("x");  // the second box now has the fill 'x'
    EXPECT_EQ(values(zu::index_of(plain, filled, nullptr)), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(values(zu::index_of(filled, filled, nullptr)), (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(zu::is_match(plain, filled));
}

// Match walks nested boxes without recursion: a nesting a hundred thousand deep neither
// overflows the stack nor takes long.
TEST_F(SearchTest, DeeplyNestedBoxesMatch) {
    auto nest = [](Array* inner, int depth) {
        for (int i = 0; i < depth; ++i) {
            Array* b = zu::new_array(zu::BOXED, 1, 0, nullptr);
            zu::box_atoms(b)[0] = inner;
            inner = b;
        }
        return inner;
    };
    Array* a = nest(ints({1, 2}), 100000);
    Array* b = nest(floats({1, 2}), 100000);
    Array* c = nest(ints({1, 3}), 100000);
    EXPECT_TRUE(zu::is_match(a, b));
    EXPECT_FALSE(zu::is_match(a, c));
    EXPECT_EQ(values(zu::index_of(boxes({c, a}), boxes({b}), nullptr)), std::vector<int32_t>{1});
}

// String search over random texts of a small alphabet, with patterns of every length the
// vector path takes (1 to 8) and longer ones, against a direct comparison at every position:
// texts of lengths around the 64-window blocks, the word read at the end of the text, and
// the pieces the threads share. Patterns are taken from the text and from its last windows.
TEST_F(SearchTest, FindAgreesWithReference) {
    std::mt19937 g(9);
    for (size_t length : {5u, 63u, 64u, 65u, 130u, 5000u, 140001u}) {
        std::string t(length, ' ');
        for (char& c : t) c = char('a' + g() % 3);
        for (size_t p : {1, 2, 3, 4, 5, 7, 8, 9, 40}) {
            if (p > length) continue;
            for (size_t from : {size_t(length / 3), length - p}) {
                std::string pattern = t.substr(from, p);
                Array* r = zu::find(text(pattern), text(t), nullptr);
                ASSERT_NE(r, nullptr);
                for (size_t i = 0; i < t.size(); ++i)
                    ASSERT_EQ(zu::bool_atoms(r)[i], uint8_t(t.compare(i, p, pattern) == 0))
                        << length << " " << p << " at " << i;
            }
        }
    }
}

// Grades of single INT and FLOAT atoms (counting, radix) and of rows (merge sort), up and
// down, against std::stable_sort with the same comparison.
TEST_F(SearchTest, GradesAgreeWithStableSort) {
    auto reference = [](size_t n, bool up, auto less) {
        std::vector<int32_t> r(n);
        for (size_t i = 0; i < n; ++i) r[i] = int32_t(i);
        std::stable_sort(r.begin(), r.end(), [&](int32_t a, int32_t b) { return up ? less(a, b) : less(b, a); });
        return r;
    };
    // counting with few and with many buckets (split in two passes), radix otherwise; long
    // lists by buckets of the top bits of the keys: over the whole range, a narrow one (a
    // bucket a key), one a little wider, and keys bunched in one bucket but for a few (the
    // whole list graded at once then)
    struct Case {
        size_t n;
        int32_t lo, hi;
        bool bunched;
    } cases[] = {{3000, 0, 2999, false},      {3000, 0, 10, false},     {3000, -5, 5, false},
                 {80000, 0, 79999, false},    {3000, -2147483647 - 1, 2147483647, false},
                 {3000, 0, 1 << 20, false},   {70001, -2147483647 - 1, 2147483647, false},
                 {70001, -5, 5, false},       {70001, -3000, 100000, false},
                 {70001, -3000, 100000, true}};
    for (const Case& c : cases) {
        std::vector<int32_t> v = random_ints(c.n, c.lo, c.hi, unsigned(c.hi));
        if (c.bunched)
            for (size_t i = 0; i < v.size(); ++i) v[i] = i % 1000 ? v[i] % 7 : v[i];
        for (bool up : {true, false})
            EXPECT_EQ(values(zu::grade(up, ints(v))),
                      reference(v.size(), up, [&](int32_t a, int32_t b) { return v[size_t(a)] < v[size_t(b)]; }))
                << c.n << " " << c.lo << " " << c.hi << " " << c.bunched << " " << up;
    }
    std::vector<double> f(3000);
    std::mt19937 g(3);
    for (auto& e : f) e = double(int(g() % 200) - 100) / 8;
    f[0] = -0.0, f[1] = 0.0, f[2] = 1e300, f[3] = -1e-300;
    for (bool up : {true, false})
        EXPECT_EQ(values(zu::grade(up, floats(f))),
                  reference(f.size(), up, [&](int32_t a, int32_t b) { return f[size_t(a)] < f[size_t(b)]; }))
            << up;
    std::vector<int32_t> rows = random_ints(3 * 1000, 0, 2, 4);
    auto row_less = [&](int32_t a, int32_t b) {
        return std::lexicographical_compare(rows.begin() + 3 * a, rows.begin() + 3 * a + 3, rows.begin() + 3 * b,
                                            rows.begin() + 3 * b + 3);
    };
    for (bool up : {true, false})
        EXPECT_EQ(values(zu::grade(up, ints(rows, {1000, 3}))), reference(1000, up, row_less)) << up;
}

}  // namespace
