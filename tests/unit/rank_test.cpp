// tests/unit/rank_test.cpp: the rank drivers (frames, prefix agreement, empty frames,
// assembly with fill, scratch cells), open and box with their shared builders, and the
// rank conjunction's operand checks and stored ranks. Cell routines are small local ones
// so that the drivers are tested apart from the verbs.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "exec/box.h"
#include "fixture.h"
#include "atomic/atomic.h"

namespace zu {
extern int64_t temp_chunk_bytes;
}

namespace {

using namespace zu;

// Every test gives back all it made: the bytes of arrays in use return to where they were.
class RankTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        array_bytes = memory_stats.in_use - temp_chunk_bytes;
        calls.clear();
    }
    void TearDown() override {
        CoreFixture::TearDown();
        EXPECT_EQ(memory_stats.in_use - temp_chunk_bytes, array_bytes) << "arrays left behind";
    }
    int64_t array_bytes = 0;

public:
    struct Call {
        uint32_t type;
        std::vector<int32_t> shape;
    };
    static inline std::vector<Call> calls;  // what the recording routines were given
};

Array* ints(std::initializer_list<int32_t> shape, std::initializer_list<int32_t> values) {
    std::vector<int32_t> s(shape);
    int64_t n = axis_product(int64_t(s.size()), s.data());
    Array* a = new_array(INT, n, int64_t(s.size()), s.data());
    std::vector<int32_t> v(values);
    for (int64_t i = 0; i < n; ++i) int_atoms(a)[i] = v.empty() ? 0 : v[size_t(i) % v.size()];
    return a;
}
Array* list(std::initializer_list<int32_t> values) {
    return ints({int32_t(values.size())}, values);
}
Array* text(const char* t) { return c_string_noun(t); }
Array* boxes(std::initializer_list<Array*> contents) {
    Array* r = new_array(BOXED, int64_t(contents.size()), 1, nullptr);
    int i = 0;
    for (Array* c : contents) box_atoms(r)[i++] = c;
    return r;
}

std::vector<int32_t> shape_of(Array* a) {
    return std::vector<int32_t>(a->shape, a->shape + a->rank);
}
std::vector<int32_t> int_values(Array* a) {
    Array* i = a->type == INT ? a : convert_type(a, INT);
    return std::vector<int32_t>(int_atoms(i), int_atoms(i) + i->atoms);
}
std::vector<double> float_values(Array* a) {
    return std::vector<double>(float_atoms(a), float_atoms(a) + a->atoms);
}
using Shape = std::vector<int32_t>;
using Ints = std::vector<int32_t>;

// ---- cell routines ------------------------------------------------------------------
Array* copy_cell(Array* y, Array*) { return copy_array(y); }
Array* same_cell(Array* y, Array*) { return y; }  // breaks the rule on purpose
Array* iota_cell(Array* y, Array*) {  // i. of a scalar
    Array* n = to_int(y);
    return n ? int_range(int_atoms(n)[0], 0, 1) : nullptr;
}
Array* sum_cell(Array* y, Array*) {
    RankTest::calls.push_back({y->type, shape_of(y)});
    Array* n = to_int(y);
    if (!n) return nullptr;
    int32_t s = 0;
    for (int32_t i = 0; i < n->atoms; ++i) s += int_atoms(n)[i];
    return scalar_int(s);
}
Array* fail_second(Array* y, Array*) {
    RankTest::calls.push_back({y->type, shape_of(y)});
    return RankTest::calls.size() == 2 ? signal_error(DOMAIN_ERROR) : copy_array(y);
}
// x and y scalars: the pair x, y, to show which cells met.
Array* pair_cell(Array* x, Array* y, Array*) {
    RankTest::calls.push_back({x->type, shape_of(x)});
    RankTest::calls.push_back({y->type, shape_of(y)});
    Array* a = to_int(x);
    Array* b = to_int(y);
    if (!a || !b) return nullptr;
    return int_pair(a->atoms ? int_atoms(a)[0] : -1, b->atoms ? int_atoms(b)[0] : -1);
}
Array* left_cell(Array* x, Array*, Array*) { return x; }  // breaks the rule on purpose

// ---- effective rank -----------------------------------------------------------------
TEST_F(RankTest, EffectiveRankClampsAndCountsFromTheEnd) {
    struct Case { int argument, rank, expected; };
    for (Case c : std::vector<Case>{{3, 0, 0}, {3, 2, 2}, {3, 5, 3}, {3, 127, 3}, {3, -1, 2},
                                    {3, -3, 0}, {3, -7, 0}, {0, -1, 0}, {0, 1, 0}})
        EXPECT_EQ(effective_rank(c.argument, c.rank), c.expected) << c.argument << " " << c.rank;
}

// ---- rank_monad -----------------------------------------------------------------------
TEST_F(RankTest, MonadAppliesToEachCellInOrder) {
    Array* y = ints({2, 3}, {1, 2, 3, 4, 5, 6});
    Array* rows = rank_monad(y, nullptr, 1, sum_cell);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->type, INT);
    EXPECT_EQ(shape_of(rows), Shape({2}));
    EXPECT_EQ(int_values(rows), Ints({6, 15}));
    Array* negative = rank_monad(y, nullptr, -1, sum_cell);  // _1 also means rows here
    EXPECT_EQ(int_values(negative), Ints({6, 15}));
    Array* whole = rank_monad(y, nullptr, 5, sum_cell);
    EXPECT_EQ(whole->rank, 0);
    EXPECT_EQ(int_values(whole), Ints({21}));
}

// i."0 (1 2 3): results of different lengths are padded with zeros.
TEST_F(RankTest, MonadPadsResultsToACommonShape) {
    Array* r = rank_monad(list({1, 2, 3}), nullptr, 0, iota_cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(shape_of(r), Shape({3, 3}));
    EXPECT_EQ(int_values(r), Ints({0, 0, 0, 0, 1, 0, 0, 1, 2}));
}

// A routine that hands back its scratch cell still yields every cell's value.
TEST_F(RankTest, MonadKeepsResultsThatAreTheScratchCell) {
    Array* y = ints({2, 2}, {7, 8, 9, 10});
    Array* r = rank_monad(y, nullptr, 0, same_cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(shape_of(r), Shape({2, 2}));
    EXPECT_EQ(int_values(r), Ints({7, 8, 9, 10}));
}

// A verb at rank 1 over a 0-by-3 table is called once on three boolean zeros; the
// result has the frame 0 followed by the shape of that call's result.
TEST_F(RankTest, MonadOnEmptyFrameCallsOnceOnAFillCell) {
    Array* y = new_array(CHAR, 0, 2, Shape({0, 3}).data());
    Array* r = rank_monad(y, nullptr, 1, sum_cell);
    ASSERT_TRUE(r);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].type, BOOL);
    EXPECT_EQ(calls[0].shape, Shape({3}));
    EXPECT_EQ(r->type, INT);
    EXPECT_EQ(shape_of(r), Shape({0}));
    Array* lists = rank_monad(new_array(INT, 0, 2, Shape({4, 0}).data()), nullptr, 0, iota_cell);
    ASSERT_TRUE(lists);  // frame 4 0, each fill cell 0 gives an empty list
    EXPECT_EQ(shape_of(lists), Shape({4, 0, 0}));
}

TEST_F(RankTest, MonadStopsAtTheFirstFailingCell) {
    Array* r = rank_monad(list({1, 2, 3}), nullptr, 0, fail_second);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
    EXPECT_EQ(calls.size(), 2u);
    clear_error();
    EXPECT_EQ(rank_monad(nullptr, nullptr, 0, copy_cell), nullptr);
    EXPECT_FALSE(error_pending());  // a null argument is passed on without a new error
}

// Boxed arguments: the cells share the boxes' contents; results keep them alive.
TEST_F(RankTest, MonadOnBoxedCells) {
    Array* y = boxes({list({1, 2}), text("abc")});
    Array* r = rank_monad(y, nullptr, 0, copy_cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, BOXED);
    EXPECT_EQ(shape_of(r), Shape({2}));
    EXPECT_EQ(box_atoms(r)[0], box_atoms(y)[0]);
    EXPECT_EQ(box_atoms(r)[1], box_atoms(y)[1]);
}

// ---- rank_dyad ----------------------------------------------------------------------------
// Frames 2 against 2 3: each atom of the list meets one row of the table.
TEST_F(RankTest, DyadPairsTheShorterFrameWithEachCellOfItsBlock) {
    Array* x = list({10, 20});
    Array* y = ints({2, 3}, {1, 2, 3, 4, 5, 6});
    Array* r = rank_dyad(x, y, nullptr, 0, 0, pair_cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(shape_of(r), Shape({2, 3, 2}));
    EXPECT_EQ(int_values(r), Ints({10, 1, 10, 2, 10, 3, 20, 4, 20, 5, 20, 6}));
    Array* swapped = rank_dyad(y, x, nullptr, 0, 0, pair_cell);  // x has the longer frame
    ASSERT_TRUE(swapped);
    EXPECT_EQ(shape_of(swapped), Shape({2, 3, 2}));
    EXPECT_EQ(int_values(swapped), Ints({1, 10, 2, 10, 3, 10, 4, 20, 5, 20, 6, 20}));
}

TEST_F(RankTest, DyadWithEqualFramesAndUnboundedSide) {
    Array* x = list({1, 2, 3});
    Array* y = ints({3, 2}, {0});
    // left rank 0 gives the frame 3; the right side at rank 1 has the frame 3 too
    Array* r = rank_dyad(x, y, nullptr, 0, 1, [](Array* a, Array* b, Array*) -> Array* {
        return int_pair(int_atoms(a)[0], b->rank);
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(int_values(r), Ints({1, 1, 2, 1, 3, 1}));
    Array* whole = rank_dyad(x, y, nullptr, 0, 127, [](Array* a, Array* b, Array*) -> Array* {
        return int_pair(int_atoms(a)[0], b->atoms);
    });
    ASSERT_TRUE(whole);  // the whole of y with each atom of x
    EXPECT_EQ(int_values(whole), Ints({1, 6, 2, 6, 3, 6}));
}

TEST_F(RankTest, DyadFramesThatDoNotAgreeAreALengthError) {
    Array* y = ints({2, 3}, {1});
    EXPECT_EQ(rank_dyad(list({1, 2, 3}), y, nullptr, 0, 0, pair_cell), nullptr);
    EXPECT_EQ(pending_error, LENGTH_ERROR);
    EXPECT_TRUE(calls.empty());
}

// Empty frames: one call, with a side's first cell when it has atoms, else a fill cell.
TEST_F(RankTest, DyadOnEmptyFrameCallsOnce) {
    Array* x = new_array(FLOAT, 0, 1, nullptr);
    Array* r = rank_dyad(x, scalar_int(7), nullptr, 0, 0, pair_cell);
    ASSERT_TRUE(r);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].type, BOOL);
    EXPECT_EQ(calls[1].type, INT);
    EXPECT_EQ(r->type, INT);
    EXPECT_EQ(shape_of(r), Shape({0, 2}));
    calls.clear();
    // frames 2 and 2 0: x has atoms, so its first cell is used
    Array* r2 = rank_dyad(list({5, 6}), new_array(INT, 0, 2, Shape({2, 0}).data()), nullptr, 0, 0,
                          pair_cell);
    ASSERT_TRUE(r2);
    EXPECT_EQ(shape_of(r2), Shape({2, 0, 2}));
    EXPECT_EQ(calls[0].type, INT);
}

TEST_F(RankTest, DyadKeepsResultsThatAreTheScratchCell) {
    Array* r = rank_dyad(list({4, 5, 6}), scalar_int(0), nullptr, 0, 0, left_cell);
    ASSERT_TRUE(r);
    EXPECT_EQ(int_values(r), Ints({4, 5, 6}));
}

// ---- open and box ----------------------------------------------------------------------------
TEST_F(RankTest, OpenPadsContentsIntoACommonCell) {
    struct Case {
        const char* name;
        Array* y;
        uint32_t type;
        Shape shape;
        Ints values;
    };
    Case cases[] = {
        {"1 2 3 and 4 5", boxes({list({1, 2, 3}), list({4, 5})}), INT, {2, 3}, {1, 2, 3, 4, 5, 0}},
        {"scalar and list", boxes({scalar_int(1), list({2, 3})}), INT, {2, 2}, {1, 0, 2, 3}},
        {"empty content is fill", boxes({new_array(CHAR, 0, 1, nullptr), list({7, 8})}), INT,
         {2, 2}, {0, 0, 7, 8}},
        {"table and list", boxes({ints({2, 2}, {1, 2, 3, 4}), list({5, 6, 7})}), INT, {2, 2, 3},
         {1, 2, 0, 3, 4, 0, 5, 6, 7, 0, 0, 0}},
        {"columns differ", boxes({ints({3, 1}, {1, 2, 3}), ints({1, 2}, {8, 9})}), INT, {2, 3, 2},
         {1, 0, 2, 0, 3, 0, 8, 9, 0, 0, 0, 0}},
        {"a matching last axis",
         boxes({ints({2, 1, 2}, {1, 2, 3, 4}), ints({1, 3, 2}, {5, 6, 7, 8, 9, 10})}), INT,
         {2, 2, 3, 2},
         {1, 2, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}},
        {"boolean and integer", boxes({scalar_bool(true), scalar_int(5)}), INT, {2}, {1, 5}},
        {"all empty",
         boxes({new_array(CHAR, 0, 1, nullptr), new_array(INT, 0, 2, Shape({2, 0}).data())}),
         BOOL, {2, 2, 0}, {}},
    };
    for (Case& c : cases) {
        Array* r = open(c.y, nullptr);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->type, c.type) << c.name;
        EXPECT_EQ(shape_of(r), c.shape) << c.name;
        EXPECT_EQ(int_values(r), c.values) << c.name;
    }
}

TEST_F(RankTest, OpenOfCharactersAndFloats) {
    Array* t = open(boxes({text("ab"), text("cde")}), nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, CHAR);
    EXPECT_EQ(shape_of(t), Shape({2, 3}));
    EXPECT_EQ(std::string(char_atoms(t), 6), "ab cde");
    Array* f = open(boxes({scalar_int(1), scalar_float(2.5)}), nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, FLOAT);
    EXPECT_EQ(float_values(f), std::vector<double>({1, 2.5}));
}

TEST_F(RankTest, OpenOfIncompatibleTypesIsADomainError) {
    Array* cases[] = {boxes({text("a"), scalar_int(1)}), boxes({ace, scalar_int(1)})};
    for (Array* y : cases) {
        EXPECT_EQ(open(y, nullptr), nullptr);
        EXPECT_EQ(pending_error, DOMAIN_ERROR);
        clear_error();
    }
    // an empty content takes no part in the choice of type
    EXPECT_TRUE(open(boxes({new_array(CHAR, 0, 1, nullptr), scalar_int(1)}), nullptr));
}

TEST_F(RankTest, OpenOfScalarBoxNonBoxAndEmpty) {
    Array* content = list({1, 2});
    Array* y = boxes({content});
    Array* scalar = new_array(BOXED, 1, 0, nullptr);
    box_atoms(scalar)[0] = content;
    EXPECT_EQ(open(scalar, nullptr), content);  // the very content
    Array* plain = list({3, 4});
    Array* copy = open(plain, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, plain);
    EXPECT_EQ(int_values(copy), Ints({3, 4}));
    struct Case { Array* y; Shape shape; };
    Case empties[] = {{new_array(BOXED, 0, 1, nullptr), {0}},
                      {new_array(FLOAT, 0, 2, Shape({3, 0}).data()), {3, 0}}};
    for (Case& c : empties) {
        Array* r = open(c.y, nullptr);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, BOOL);
        EXPECT_EQ(shape_of(r), c.shape);
    }
    Array* one_box = open(y, nullptr);  // a list of one box: one more axis
    EXPECT_EQ(shape_of(one_box), Shape({1, 2}));
}

// Nested boxes: open of boxes of boxes gives boxes; the inner contents are shared.
TEST_F(RankTest, OpenOfNestedBoxesPadsWithTheEmptyBox) {
    Array* inner = boxes({list({1}), list({2})});
    Array* r = open(boxes({inner, box(list({3}), nullptr)}), nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, BOXED);
    EXPECT_EQ(shape_of(r), Shape({2, 2}));
    EXPECT_EQ(box_atoms(r)[0], box_atoms(inner)[0]);
    EXPECT_EQ(int_values(box_atoms(r)[2]), Ints({3}));
    EXPECT_EQ(box_atoms(r)[3], empty);
}

TEST_F(RankTest, OpenOfRankOrSizeBeyondTheLimits) {
    std::vector<int32_t> deep(100, 1);
    Array* d = new_array(INT, 1, 100, deep.data());
    Array* y = new_array(BOXED, 1, 30, deep.data());
    box_atoms(y)[0] = d;
    EXPECT_EQ(open(y, nullptr), nullptr);
    EXPECT_EQ(pending_error, LIMIT_ERROR);
    clear_error();
    // a 1-by-100000 and a 100000-by-1 content need a cell of 10^10 atoms
    Array* wide = new_array(BOOL, 100000, 2, Shape({1, 100000}).data());
    Array* tall = new_array(BOOL, 100000, 2, Shape({100000, 1}).data());
    std::memset(bool_atoms(wide), 1, 100000);
    std::memset(bool_atoms(tall), 1, 100000);
    EXPECT_EQ(open(boxes({wide, tall}), nullptr), nullptr);
    EXPECT_EQ(pending_error, LIMIT_ERROR);
}

TEST_F(RankTest, BoxCopiesShallowlyAndOpenUndoesIt) {
    Array* y = boxes({list({1, 2}), text("x")});
    Array* b = box(y, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, BOXED);
    EXPECT_EQ(b->rank, 0);
    Array* c = box_atoms(b)[0];
    EXPECT_NE(c, y);  // a new array...
    EXPECT_EQ(box_atoms(c)[0], box_atoms(y)[0]);  // ...sharing the contents
    EXPECT_EQ(open(b, nullptr), c);
}

// Boxes with fill open as their contents; their halves come apart as boxes.
TEST_F(RankTest, BoxesWithFill) {
    Array* y = new_array(BOXFILL, 2, 1, nullptr);
    Array** p = box_atoms(y);
    p[0] = scalar_int(9), p[1] = list({1, 2, 3});
    p[2] = nullptr, p[3] = list({4});
    Array* r = open(y, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(shape_of(r), Shape({2, 3}));
    EXPECT_EQ(int_values(r), Ints({1, 2, 3, 4, 0, 0}));
    Array* fills = fills_of(y);
    ASSERT_TRUE(fills);
    EXPECT_EQ(box_atoms(fills)[0], p[0]);
    EXPECT_EQ(box_atoms(fills)[1], zero);  // a missing fill reads as 0
    Array* contents = contents_of(y);
    EXPECT_EQ(box_atoms(contents)[1], p[3]);
    Array* pairs = fill_pairs(y);
    EXPECT_EQ(shape_of(pairs), Shape({2, 2}));
    EXPECT_EQ(box_atoms(pairs)[2], zero);
    EXPECT_EQ(box_atoms(pairs)[3], p[3]);
    Array* scalar = new_array(BOXFILL, 1, 0, nullptr);
    box_atoms(scalar)[0] = zero, box_atoms(scalar)[1] = empty;
    EXPECT_EQ(shape_of(fill_pairs(scalar)), Shape({1, 2}));
    // plain boxes beside boxes with fill give boxes with fill
    Array* mixed = open(boxes({y, boxes({list({5})})}), nullptr);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->type, BOXFILL);
    EXPECT_EQ(shape_of(mixed), Shape({2, 2}));
    EXPECT_EQ(box_atoms(mixed)[4], zero);  // the BOXED content gets 0 as fill
    EXPECT_EQ(box_atoms(mixed)[7], empty);  // the padding is the fill pair (0, empty)
}

TEST_F(RankTest, FillScalarByType) {
    EXPECT_EQ(int_values(fill_scalar(list({1}))), Ints({0}));
    EXPECT_EQ(char_atoms(fill_scalar(text("a")))[0], ' ');
    EXPECT_EQ(box_atoms(fill_scalar(ace))[0], empty);
    EXPECT_EQ(fill_scalar(token_for('+')), nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

// ---- the rank conjunction ----------------------------------------------------------------
Array* ranked(Array* u, Array* n) { return rank_conjunction(u, n, token_for('"')); }
Ints stored_ranks(Array* v) { return {mrank_of(v), lrank_of(v), rrank_of(v)}; }

TEST_F(RankTest, RankOperandGivesSignedAndStoredRanks) {
    struct Case {
        Array* n;
        Ints signed_ranks, stored;
    };
    Array* floats = new_array(FLOAT, 2, 1, nullptr);
    float_atoms(floats)[0] = positive_infinity, float_atoms(floats)[1] = -2.0000000000000004;
    Case cases[] = {
        {scalar_int(1), {1, 1, 1}, {1, 1, 1}},
        {list({0, 2}), {2, 0, 2}, {2, 0, 2}},
        {list({1, -1, 0}), {1, -1, 0}, {1, 127, 0}},
        {list({300, -300}), {-127, 127, -127}, {127, 127, 127}},
        {floats, {-2, 127, -2}, {127, 127, 127}},
        {scalar_bool(true), {1, 1, 1}, {1, 1, 1}},
    };
    Array* u = token_for('<');
    for (Case& c : cases) {
        Array* v = ranked(u, c.n);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type, VERB);
        EXPECT_EQ(id_of(v), ID_RANK);
        EXPECT_EQ(function_of(v)->f, u);
        EXPECT_EQ(function_of(v)->g, c.n);
        EXPECT_EQ(int_values(function_of(v)->h), c.signed_ranks);
        EXPECT_EQ(stored_ranks(v), c.stored);
    }
}

TEST_F(RankTest, RankOperandErrors) {
    Array* half = scalar_float(1.5);
    struct Case {
        Array* n;
        int error;
    };
    Case cases[] = {{ints({1, 1}, {0}), RANK_ERROR},      {list({1, 1, 1, 1}), LENGTH_ERROR},
                    {new_array(INT, 0, 1, nullptr), LENGTH_ERROR}, {half, DOMAIN_ERROR},
                    {text("a"), DOMAIN_ERROR},            {scalar_complex(1, 1), DOMAIN_ERROR},
                    {scalar_float(quiet_nan), DOMAIN_ERROR}};
    for (Case& c : cases) {
        EXPECT_EQ(ranked(token_for('<'), c.n), nullptr);
        EXPECT_EQ(pending_error, c.error);
        clear_error();
    }
    EXPECT_EQ(ranked(token_for('/'), scalar_int(0)), nullptr);  // an adverb is no operand
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

// u"v takes the ranks of v, written out as floats with 127 as infinity.
TEST_F(RankTest, RankOfAVerbOperand) {
    Array* v = ranked(token_for('<'), token_for('{'));
    ASSERT_TRUE(v);
    EXPECT_EQ(int_values(function_of(v)->h), Ints({1, 0, 127}));
    EXPECT_EQ(float_values(function_of(v)->g), std::vector<double>({1, 0, positive_infinity}));
}

TEST_F(RankTest, RankedVerbAppliesToCells) {
    Array* y = ints({2, 3}, {1, 2, 3, 4, 5, 6});
    Array* rows = apply_monad(y, ranked(token_for('<'), scalar_int(-1)));  // <"_1
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->type, BOXED);
    EXPECT_EQ(shape_of(rows), Shape({2}));
    EXPECT_EQ(int_values(box_atoms(rows)[1]), Ints({4, 5, 6}));
    Array* atoms = apply_monad(list({1, 2, 3}), ranked(token_for('<'), scalar_int(0)));  // <"0
    ASSERT_TRUE(atoms);
    EXPECT_EQ(shape_of(atoms), Shape({3}));
    EXPECT_EQ(box_atoms(atoms)[2]->rank, 0);
    EXPECT_EQ(int_values(box_atoms(atoms)[2]), Ints({3}));
    Array* opened = apply_monad(atoms, ranked(token_for('>'), scalar_int(0)));  // >"0
    EXPECT_EQ(int_values(opened), Ints({1, 2, 3}));
}

// 5"0 on a 2-by-2 table is a table of 5s; 5"1 a list of two; the dyad likewise.
TEST_F(RankTest, RankedNounIsAConstantVerb) {
    Array* y = ints({2, 2}, {1, 2, 3, 4});
    Array* five = scalar_int(5);
    Array* r0 = apply_monad(y, ranked(five, scalar_int(0)));
    ASSERT_TRUE(r0);
    EXPECT_EQ(shape_of(r0), Shape({2, 2}));
    EXPECT_EQ(int_values(r0), Ints({5, 5, 5, 5}));
    Array* r1 = apply_monad(y, ranked(five, scalar_int(1)));
    EXPECT_EQ(shape_of(r1), Shape({2}));
    Array* d = apply_dyad(list({1, 2}), y, ranked(text("ab"), list({0, 1})));
    ASSERT_TRUE(d);
    EXPECT_EQ(shape_of(d), Shape({2, 2}));
    EXPECT_EQ(std::string(char_atoms(d), 4), "abab");
    Array* none = apply_monad(new_array(INT, 0, 1, nullptr), ranked(five, scalar_int(0)));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type, INT);
    EXPECT_EQ(shape_of(none), Shape({0}));
}

// Deeply nested ranked verbs end in "limit error", not in a stack overflow. The nest is
// made directly from one record's routines (building it through the conjunction keeps
// each level's whole tree, which is quadratic in the depth).
TEST_F(RankTest, DeepNestingIsALimitError) {
    Array* proto = ranked(token_for('<'), scalar_int(0));
    ASSERT_TRUE(proto);
    FunctionRecord* r = function_of(proto);
    Array* v = proto;
    for (int i = 0; i < 400000 && v; ++i)
        v = make_function({.id = ID_RANK, .type = VERB, .monad = r->monad, .dyad = r->dyad, .f = v,
                           .g = r->g, .h = r->h});
    ASSERT_TRUE(v);
    // Where the compiler turns the nested calls into jumps the chain simply runs; where it
    // does not, the stack guard stops it. Either way the C++ stack never overflows.
    Array* z = apply_monad(scalar_int(1), v);
    if (z) {
        EXPECT_EQ(pending_error, 0);
        EXPECT_EQ(z->type, BOXED);
    } else {
        EXPECT_EQ(pending_error, LIMIT_ERROR);
    }
}

}  // namespace
