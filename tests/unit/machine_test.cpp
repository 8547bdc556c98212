// tests/unit/machine_test.cpp: the loops over atoms give the same bits whichever vector
// width and however many threads run them: each sentence is computed on the x86-64
// baseline with one thread, then with the widest vectors and several thread counts, and
// the results are compared byte for byte. The lengths sit around the vector widths, the
// overflow blocks, the pieces and the length from which the threads share the work; the
// data has overflow in the middle of a block, infinities, NaN and negative zeros. A
// break pending between pieces stops the loop.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <string>
#include "atomic/atomic.h"
#include "atomic/atomic_table.h"
#include "atomic/machine.h"
#include "fixture.h"

namespace {

using zu::Array;

class MachineTest : public zu_test::CoreFixture {
protected:
    void TearDown() override {
        zu::vector_width = width_before;
        zu::set_thread_count(threads_before);
        CoreFixture::TearDown();
    }
    int threads_before = zu::thread_count();
    int width_before = zu::vector_width;

    static Array* value(const std::string& sentence) {
        Array* r = zu::execute(zu::c_string_noun(sentence.c_str()), nullptr);
        EXPECT_NE(r, nullptr) << sentence;
        return r;
    }
    // The sentence on the baseline with one thread against every other setting.
    void expect_same_bits(const std::string& sentence) {
        zu::Mark entry = zu::temp_mark();
        zu::vector_width = zu::BASELINE_VECTORS;
        zu::set_thread_count(1);
        Array* plain = value(sentence);
        ASSERT_NE(plain, nullptr);
        const int settings[][2] = {{zu::AVX2_VECTORS, 1}, {zu::widest_vectors(), 1}, {zu::widest_vectors(), 3},
                                   {zu::widest_vectors(), 8}};
        for (auto [width, t] : settings) {
            if (width > zu::widest_vectors()) continue;
            zu::vector_width = width;
            zu::set_thread_count(t);
            Array* r = value(sentence);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->type, plain->type) << sentence << " width " << width << " threads " << t;
            ASSERT_EQ(r->atoms, plain->atoms) << sentence;
            ASSERT_EQ(r->rank, plain->rank) << sentence;
            size_t bytes = size_t(r->atoms) * zu::atom_size(r->type);
            EXPECT_EQ(std::memcmp(zu::atoms_of(r), zu::atoms_of(plain), bytes), 0)
                << sentence << " width " << width << " threads " << t;
        }
        zu::pop_to(entry);
    }
};

// Lengths: below, at and past the vector widths, the 4096-atom overflow blocks, the
// pieces of 32768 atoms and the 131072 atoms from which threads share the work.
const int lengths[] = {1, 7, 9, 33, 4097, 32769, 131071, 131073};

// Arguments of a length n, each a sentence of its own.
std::string ints(int n) { return "(_50 + 101 | 7 * i. " + std::to_string(n) + ")"; }
std::string big_ints(int n) {  // 2147483600 and above: + overflows now and then
    return "(2147483600 + 97 | i. " + std::to_string(n) + ")";
}
std::string floats(int n) {  // fractions, both infinities, NaN and -0
    std::string k = std::to_string(n);
    return "((% 7 - 13 | i. " + k + ") * 1 _1 1 0.5 _0 $~ " + k + ") + (" + k + " $ 0 0 0 0 0 0 0 0 0 0 0 _.)";
}
std::string bools(int n) { return "(0 = 3 | i. " + std::to_string(n) + ")"; }

TEST_F(MachineTest, DyadsGiveTheSameBits) {
    const char* verbs[] = {"+", "-", "*", "%", "<.", ">.", "<", "<:", "=", "~:", ">", ">:", "|"};
    for (int n : lengths) {
        const std::string args[][2] = {{ints(n), big_ints(n)},
                                       {big_ints(n), big_ints(n)},
                                       {floats(n), ints(n)},
                                       {floats(n), "|. " + floats(n)},
                                       {bools(n), "|. " + bools(n)},
                                       {"3", big_ints(n)},
                                       {floats(n), "0.25"}};
        for (const char* verb : verbs)
            for (auto& a : args) expect_same_bits(a[0] + " " + verb + " " + a[1]);
    }
}

TEST_F(MachineTest, MonadsGiveTheSameBits) {
    const char* verbs[] = {"-", "|", "<.", "*:", "%", "^.", "%:", ">:"};
    for (int n : lengths)
        for (const char* verb : verbs) {
            expect_same_bits(std::string(verb) + " " + floats(n));
            expect_same_bits(std::string(verb) + " " + big_ints(n));
        }
}

TEST_F(MachineTest, ReductionsAndScansGiveTheSameBits) {
    const char* reductions[] = {"+/", "<./", ">./", "*/", "+/\\", ">./\\"};
    for (int n : lengths)
        for (const char* r : reductions) {
            expect_same_bits(std::string(r) + " " + floats(n));
            expect_same_bits(std::string(r) + " " + big_ints(n));
            expect_same_bits(std::string(r) + " " + ints(n));
            expect_same_bits(std::string(r) + " (3 , " + std::to_string(n) + ") $ " + floats(3 * n));
        }
}

// String search (blocks of 64 windows, pieces shared by the threads) and selection by a
// boolean mask, with the positions of a mask's ones made directly.
TEST_F(MachineTest, SearchAndSelectionGiveTheSameBits) {
    for (int n : lengths) {
        const std::string k = std::to_string(n);
        const std::string t = "((5 | 7 * i. " + k + ") { 'abcab')";
        for (const char* pattern : {"'a'", "'ab'", "'bca'", "'abcabcab'", "'cabcabcab'"})
            expect_same_bits(std::string(pattern) + " E. " + t);
        expect_same_bits(bools(n) + " # " + ints(n));
        expect_same_bits(bools(n) + " # i. " + k);
        expect_same_bits(bools(n) + " # " + t);
    }
}

// The comparison loops compute tolerant equality without branches: the same truth values
// as the scalar rule on every pair of zeros of both signs, infinities, NaN, values a
// little inside and a little outside the tolerance, and of opposite signs.
TEST_F(MachineTest, TolerantComparisonsFollowTheScalarRule) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double values[] = {0, -0.0, 1, -1, 1 + 1e-14, 1 + 1e-12, 1e-300, -1e-300, 5e-324, inf, -inf,
                             nan, 1.7976931348623157e308, 2.5, 2.5000000000001, -2.5000000000001};
    std::vector<double> xs, ys;
    for (double a : values)
        for (double b : values) xs.push_back(a), ys.push_back(b);
    const int64_t n = int64_t(xs.size());
    Array* x = zu::new_array(zu::FLOAT, n, 1, nullptr);
    Array* y = zu::new_array(zu::FLOAT, n, 1, nullptr);
    ASSERT_TRUE(x && y);
    std::copy(xs.begin(), xs.end(), zu::float_atoms(x));
    std::copy(ys.begin(), ys.end(), zu::float_atoms(y));
    struct Case {
        uint8_t id;
        bool (*rule)(double, double);
    };
    const Case cases[] = {
        {0x3C, [](double a, double b) { return zu::tolerant_less(a, b); }},
        {0x83, [](double a, double b) { return zu::tolerant_less_equal(a, b); }},
        {0x3E, [](double a, double b) { return !zu::tolerant_less_equal(a, b); }},
        {0x85, [](double a, double b) { return !zu::tolerant_less(a, b); }},
        {0x3D, [](double a, double b) { return zu::tolerant_equal(a, b); }},
        {0x95, [](double a, double b) { return !zu::tolerant_equal(a, b); }},
    };
    for (const Case& c : cases) {
        Array* z = c.id == 0x3D || c.id == 0x95 ? zu::general_equal(x, y, 0, 0, c.id) : zu::atomic_dyad(x, y, c.id);
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(z->type, uint32_t(zu::BOOL));
        for (int64_t i = 0; i < n; ++i)
            EXPECT_EQ(bool(zu::bool_atoms(z)[i]), c.rule(xs[size_t(i)], ys[size_t(i)]))
                << int(c.id) << ": " << xs[size_t(i)] << " and " << ys[size_t(i)];
    }
}

// A break that arrives while the pieces run: on one thread no piece after it starts, on
// the pool the pieces not yet begun are skipped; "break" is pending either way.
TEST_F(MachineTest, BreakStopsThePieces) {
    const int64_t pieces = 100;
    for (int threads : {1, 4}) {
        zu::set_thread_count(threads);
        std::atomic<int> ran{0};
        bool whole = zu::for_pieces(pieces * zu::PIECE_ATOMS, [&](int64_t first, int64_t) {
            ran.fetch_add(1);
            if (first == 0) zu::break_count = 1;
        });
        EXPECT_FALSE(whole) << threads;
        if (threads == 1) {
            EXPECT_EQ(ran.load(), 1);
        }
        EXPECT_LT(ran.load(), pieces) << threads;
        EXPECT_EQ(int(zu::pending_error), zu::BREAK);
        EXPECT_EQ(zu::break_count, 0);
        zu::clear_error();
    }
}

// A routine that may signal runs its pieces here, one by one, and a break stops it too.
int calls = 0;
bool breaking_run(const void*, const void*, void*, int64_t, int) {
    ++calls;
    zu::break_count = 1;
    return true;
}

TEST_F(MachineTest, BreakStopsAnAtomicRun) {
    zu::set_thread_count(4);
    const int64_t n = 10 * zu::PIECE_ATOMS;
    Array* x = zu::new_array(zu::INT, n, 1, nullptr);
    ASSERT_NE(x, nullptr);
    calls = 0;
    EXPECT_FALSE(zu::run_atoms(breaking_run, zu::atoms_of(x), zu::atoms_of(x), zu::atoms_of(x), n,
                               zu::LOCKSTEP, 4, 4, 4));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(int(zu::pending_error), zu::BREAK);
    zu::clear_error();
}

}  // namespace
