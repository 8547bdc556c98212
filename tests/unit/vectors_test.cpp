// tests/unit/vectors_test.cpp: the loops over atoms give the same bits whichever vector
// width and however many threads run them: each sentence is computed on the x86-64
// baseline with one thread, then with the widest vectors and several thread counts, and
// the results are compared byte for byte. The lengths sit around the vector widths, the
// overflow blocks, the pieces and the length from which the threads share the work; the
// data has overflow in the middle of a block, infinities, NaN and negative zeros.
#include <cstring>
#include <string>
#include "atomic/machine.h"
#include "fixture.h"

namespace {

using zu::Array;

class VectorsTest : public zu_test::CoreFixture {
protected:
    void TearDown() override {
        zu::vector_width = zu::widest_vectors();
        zu::set_thread_count(threads_before);
        CoreFixture::TearDown();
    }
    int threads_before = zu::thread_count();

    static Array* value(const std::string& sentence) {
        Array* r = zu::execute(zu::c_string_noun(sentence.c_str()), nullptr);
        EXPECT_NE(r, nullptr) << sentence;
        return r;
    }
    // The sentence on the baseline with one thread against every other setting.
    void expect_same_bits(const std::string& sentence) {
        zu::Mark mark = zu::temp_mark();
        zu::vector_width = zu::BASELINE_VECTORS;
        zu::set_thread_count(1);
        Array* plain = value(sentence);
        ASSERT_NE(plain, nullptr);
        const int widths[] = {zu::AVX2_VECTORS, zu::widest_vectors()};
        const int threads[] = {1, 3, 8};
        for (int width : widths) {
            if (width > zu::widest_vectors()) continue;
            for (int t : threads) {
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
        }
        zu::pop_to(mark);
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

TEST_F(VectorsTest, DyadsGiveTheSameBits) {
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

TEST_F(VectorsTest, MonadsGiveTheSameBits) {
    const char* verbs[] = {"-", "|", "<.", "*:", "%", "^.", "%:", ">:"};
    for (int n : lengths)
        for (const char* verb : verbs) {
            expect_same_bits(std::string(verb) + " " + floats(n));
            expect_same_bits(std::string(verb) + " " + big_ints(n));
        }
}

TEST_F(VectorsTest, ReductionsAndScansGiveTheSameBits) {
    const char* reductions[] = {"+/", "<./", ">./", "*/", "+/\\", ">./\\"};
    for (int n : lengths)
        for (const char* r : reductions) {
            expect_same_bits(std::string(r) + " " + floats(n));
            expect_same_bits(std::string(r) + " " + big_ints(n));
            expect_same_bits(std::string(r) + " " + ints(n));
            expect_same_bits(std::string(r) + " (3 , " + std::to_string(n) + ") $ " + floats(3 * n));
        }
}

}  // namespace
