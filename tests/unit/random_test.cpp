// tests/unit/random_test.cpp: roll and deal against a plain model of the minimal standard
// generator, the seed after success and failure, the constant verbs by their record ids
// and the identity verbs' copies.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "fixture.h"

namespace zu {
extern int32_t random_seed;
}

namespace {

using namespace zu;

// The generator as integers: s becomes 16807 × s mod 2^31 - 1.
struct Model {
    // 64 bits are needed for the product in next(): a state just under 2^31 times 16807 is about
    // 3.6e13, far beyond int32_t. From a nonzero start the state stays within 1 to 2147483646,
    // because the modulus is prime.
    int64_t s;
    int64_t next() { return s = s * 16807 % 2147483647; }
    // One draw scaled to 0 .. k-1. From state 16807 the next state is 282475249, and 282475249 ×
    // 10 / 2147483647 is 1.3, so the roll is 1.
    int32_t roll(int32_t k) { return int32_t(double(next()) * k / 2147483647.0); }
    // A partial shuffle of the pool y-1 .. 0 that keeps the first x places, so no value repeats.
    // From state 16807, 3 from 3 starts as 2 1 0; the draws pick places 0, 2 and 2, giving 2 0 1.
    std::vector<int32_t> deal(int32_t x, int32_t y) {
        std::vector<int32_t> p(static_cast<size_t>(y));
        for (int32_t i = 0; i < y; ++i) p[size_t(i)] = y - 1 - i;
        for (int32_t i = 0; i < x; ++i) {
            // The divisor here is 2^31, not the modulus used by roll. The quotient stays below y -
            // i, so j lies in i .. y-1 and places already dealt are not disturbed. A draw is spent
            // even when one candidate is left.
            int32_t j = i + int32_t(double(next()) * (y - i) / 2147483648.0);
            std::swap(p[size_t(i)], p[size_t(j)]);
        }
        p.resize(size_t(x));
        return p;
    }
};

class RandomTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The seed is a global that outlives a test, so each test starts it afresh.
        random_seed = 16807;
    }
};

Array* ints(const std::vector<int32_t>& v) {
    Array* a = new_array(INT, int64_t(v.size()), 1, nullptr);
    std::copy(v.begin(), v.end(), int_atoms(a));
    return a;
}

std::vector<int32_t> values(Array* a) {
    std::vector<int32_t> v;
    // Boolean and integer atoms are read through different accessors; widening both lets one
    // vector comparison serve either result type.
    for (int32_t i = 0; i < a->atoms; ++i) v.push_back(a->type == BOOL ? bool_atoms(a)[i] : int_atoms(a)[i]);
    return v;
}

TEST_F(RandomTest, FirstDrawsFromTheStartingSeed) {
    Array* r = roll(scalar_int(10), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, INT);
    EXPECT_EQ(r->rank, 0);
    EXPECT_EQ(int_atoms(r)[0], 1);
    // The product is 282475249, below the modulus, so no reduction shows in this first step.
    EXPECT_EQ(random_seed, 16807 * 16807);
    random_seed = 16807;
    Array* coin = roll(scalar_int(2), nullptr);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->type, BOOL);
    EXPECT_EQ(bool_atoms(coin)[0], 0);
}

TEST_F(RandomTest, RollFollowsTheGenerator) {
    Model model{16807};
    // A limit of 1 can only give 0 but still uses up a draw, which the later values and the final
    // seed depend on.
    std::vector<int32_t> limits{100, 7, 1, 2147483647, 3, 1000000};
    std::vector<int32_t> expected;
    for (int32_t k : limits) expected.push_back(model.roll(k));
    Array* r = roll(ints(limits), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, INT);
    EXPECT_EQ(values(r), expected);
    EXPECT_EQ(random_seed, model.s);

    std::vector<int32_t> coins;
    // The integer half is 1073741823; a state above it gives 1, which matches roll(2), since twice
    // the state then passes the modulus.
    for (int i = 0; i < 200; ++i) coins.push_back(model.next() > 2147483647 / 2 ? 1 : 0);
    Array* two_shape = new_array(INT, 200, 2, std::vector<int32_t>{10, 20}.data());
    std::fill(int_atoms(two_shape), int_atoms(two_shape) + 200, 2);
    Array* b = roll(two_shape, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, BOOL);
    EXPECT_EQ(b->rank, 2);
    EXPECT_EQ(b->shape[1], 20);
    EXPECT_EQ(values(b), coins);

    // An empty argument draws nothing, so the seed must stay where the 200 coins left it.
    Array* none = roll(new_array(INT, 0, 1, nullptr), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->type, BOOL);
    EXPECT_EQ(none->atoms, 0);
    EXPECT_EQ(random_seed, model.s);
}

TEST_F(RandomTest, BadRollsFailAndKeepTheSeed) {
    // In 3 _1 the first limit is valid, so this case also shows that a failure at a later atom
    // leaves the seed unmoved.
    Array* cases[] = {scalar_int(0), ints({3, -1}), scalar_float(2.5), c_string_noun("ab")};
    for (Array* y : cases) {
        clear_error();
        EXPECT_EQ(roll(y, nullptr), nullptr);
        EXPECT_EQ(pending_error, DOMAIN_ERROR);
        EXPECT_EQ(random_seed, 16807);
    }
}

TEST_F(RandomTest, DealFollowsTheGeneratorOnShortAndLongRanges) {
    const struct {
        int32_t x, y;
    } cases[] = {{3, 3}, {10, 100}, {200, 1000}, {0, 5}, {1, 1}, {40, 1000000}, {100000, 1000000}, {5, 5}};
    // The model runs on through all the cases without a reset, as the seed does, so their order
    // matters and a surplus or missing draw is caught at once.
    Model model{16807};
    for (const auto& c : cases) {
        std::vector<int32_t> expected = model.deal(c.x, c.y);
        Array* r = deal(scalar_int(c.x), scalar_int(c.y), nullptr);
        ASSERT_NE(r, nullptr) << c.x << " ? " << c.y;
        EXPECT_EQ(r->type, INT);
        EXPECT_EQ(r->rank, 1);
        EXPECT_EQ(values(r), expected) << c.x << " ? " << c.y;
        EXPECT_EQ(random_seed, model.s) << c.x << " ? " << c.y;
    }
    // The model would need a pool of 2000000000 integers, about 8 GB, so only distinctness and
    // range are checked. Sorting puts duplicates side by side and the extremes at the ends.
    Array* big = deal(scalar_int(5), scalar_int(2000000000), nullptr);
    ASSERT_NE(big, nullptr);
    std::vector<int32_t> v = values(big);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
    EXPECT_GE(v.front(), 0);
    EXPECT_LT(v.back(), 2000000000);
}

TEST_F(RandomTest, BadDealsFailAndKeepTheSeed) {
    const struct {
        Array* x;
        // Covers a count above the range, a negative count, and a zero count that does not excuse
        // a negative range.
        Array* y;
    } cases[] = {{scalar_int(4), scalar_int(3)}, {scalar_int(-1), scalar_int(3)}, {scalar_int(0), scalar_int(-1)},
                 {scalar_float(1.5), scalar_int(3)}, {scalar_char('a'), scalar_int(3)}};
    for (const auto& c : cases) {
        clear_error();
        EXPECT_EQ(deal(c.x, c.y, nullptr), nullptr);
        EXPECT_EQ(pending_error, DOMAIN_ERROR);
        EXPECT_EQ(random_seed, 16807);
    }
}

TEST_F(RandomTest, ConstantVerbsAnswerByTheirId) {
    Array* y = c_string_noun("abc");
    // These comparisons are of pointers: the shared nouns themselves must come back, not equal
    // copies.
    EXPECT_EQ(constant_monad(y, token_for(0x87)), infinity);
    EXPECT_EQ(constant_monad(y, token_for(0xE0)), zero);
    EXPECT_EQ(constant_dyad(y, y, token_for(0xE1)), one);
    for (int d = 2; d <= 9; ++d) {
        Array* r = constant_dyad(y, y, token_for(uint8_t(0xE0 + d)));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, INT);
        EXPECT_EQ(r->rank, 0);
        EXPECT_EQ(int_atoms(r)[0], d);
    }
    // A null argument passes through without raising an error. This must precede the null verb
    // below, which leaves DOMAIN_ERROR pending.
    EXPECT_EQ(constant_monad(nullptr, token_for(0xE5)), nullptr);
    EXPECT_FALSE(error_pending());
    EXPECT_EQ(constant_monad(y, nullptr), nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

TEST_F(RandomTest, IdentityVerbsReturnCopies) {
    Array* x = ints({1, 2, 3});
    Array* y = c_string_noun("ab");
    // The operands are swapped for left, so y is the expected source each time; x is an integer
    // list, so picking the wrong side would show in the type.
    Array* results[] = {same_monad(y, nullptr), right(x, y, nullptr), left(y, x, nullptr)};
    Array* sources[] = {y, y, y};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(results[k], nullptr);
        EXPECT_NE(results[k], sources[k]);
        EXPECT_EQ(results[k]->type, CHAR);
        EXPECT_EQ(std::string(char_atoms(results[k]), 2), "ab");
    }
    EXPECT_EQ(left(nullptr, y, nullptr), nullptr);
    EXPECT_EQ(right(x, nullptr, nullptr), nullptr);
    EXPECT_FALSE(error_pending());
}

}  // namespace
