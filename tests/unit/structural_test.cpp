// tests/unit/structural_test.cpp: the structural verbs called as builders: shape, reshape,
// copy, append and its relatives, from, catalogue, take and drop, reverse, rotate,
// transpose and the permutation verbs. Each test also checks that everything it made is
// given back, boxed contents included.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "fixture.h"
#include "atomic/atomic.h"
#include "verbs/reorder.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {
// The definition lives in another translation unit and is declared here by hand, so its type and
// namespace must match. The fixture subtracts it from memory in use, so that growth of the
// temporary chunks is not mistaken for arrays left behind.
extern int64_t temp_chunk_bytes;
}

namespace {

using zu::Array;
using Shape = std::vector<int32_t>;
using Ints = std::vector<int32_t>;

// Runs a leak check around every test. SetUp records the array bytes in use, and TearDown expects
// the same figure once the base fixture has finished. The tests therefore make arrays freely
// without releasing them one by one, and whatever is still held after the base TearDown fails the
// test.
class StructuralTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // Read after the base SetUp, so whatever that allocates belongs to the baseline and is not
        // counted against the test.
        array_bytes = zu::memory_stats.in_use - zu::temp_chunk_bytes;
    }
    void TearDown() override {
        CoreFixture::TearDown();
        // This must follow the base TearDown. Before it, arrays the test left on the temporary
        // stack would still be counted and correct tests would fail.
        EXPECT_EQ(zu::memory_stats.in_use - zu::temp_chunk_bytes, array_bytes) << "arrays left behind";
    }
    // The result is null and the pending error is n; the error is cleared for the next case.
    static void expect_error(Array* r, int n, const std::string& what) {
        // The label what is printed with a failure, because the loops send many cases through this
        // one helper and the line number alone would not tell them apart.
        EXPECT_EQ(r, nullptr) << what;
        EXPECT_EQ(int(zu::pending_error), n) << what;
        zu::clear_error();
    }
    // Bytes in use less the temporary chunks, taken in SetUp and compared in TearDown.
    int64_t array_bytes = 0;
};

// An INT array of the shape, its atoms the values repeated; an empty shape is a scalar.
Array* ints(Shape shape, Ints values) {
    // The product over no axes is 1, which is how an empty shape comes to hold one atom.
    int64_t n = zu::axis_product(int64_t(shape.size()), shape.data());
    Array* a = zu::new_array(zu::INT, n, int64_t(shape.size()), shape.data());
    // Values are reused cyclically, so ints({3, 4}, {1, 2, 3, 4}) makes three equal rows. An empty
    // list gives zeros, and testing for it first also avoids a remainder by zero.
    for (int64_t i = 0; i < n; ++i) zu::int_atoms(a)[i] = values.empty() ? 0 : values[size_t(i % int64_t(values.size()))];
    return a;
}
Array* list(Ints values) { return ints({int32_t(values.size())}, values); }
Array* num(int32_t v) { return zu::scalar_int(v); }
Array* text(const char* t) { return zu::c_string_noun(t); }
Array* chars(Shape shape, const char* t) {
    // Unlike ints, this does not repeat its data. Exactly n bytes are copied from t, so the
    // literal must be at least as long as the product of the shape: "abcdef" for 2 by 3.
    int64_t n = zu::axis_product(int64_t(shape.size()), shape.data());
    Array* a = zu::new_array(zu::CHAR, n, int64_t(shape.size()), shape.data());
    std::memcpy(zu::atoms_of(a), t, size_t(n));
    return a;
}
Array* boxes(std::initializer_list<Array*> contents) {
    Array* r = zu::new_array(zu::BOXED, int64_t(contents.size()), 1, nullptr);
    int i = 0;
    // The pointers are stored as they are and no count is raised here. The box holds the very
    // array passed in, which is what lets tests compare box contents by address.
    for (Array* c : contents) zu::box_atoms(r)[i++] = c;
    return r;
}
// A boxed scalar, rank 0, where boxes({c}) is a list of one box. The difference matters to from
// and transpose_dyad: box_of(boxes({a, b})) is one index with an entry per axis.
Array* box_of(Array* c) {
    Array* r = zu::new_array(zu::BOXED, 1, 0, nullptr);
    zu::box_atoms(r)[0] = c;
    return r;
}
// A scalar has rank 0 and gives an empty vector, which equals S().
Shape dims(Array* a) { return Shape(a->shape, a->shape + a->rank); }
Ints values(Array* a) {
    // Converting lets one macro check BOOL and INT results alike, since the type is compared
    // separately. The converted array is used without a null check, so the argument must be
    // convertible to INT.
    Array* i = a->type == zu::INT ? a : zu::convert_type(a, zu::INT);
    return Ints(zu::int_atoms(i), zu::int_atoms(i) + i->atoms);
}
std::string chars_of(Array* a) { return std::string(zu::char_atoms(a), size_t(a->atoms)); }

// Type, shape and (numeric) atoms of a result.
#define EXPECT_INTS(r, t, s, v)                         \
    do {                                                \
        Array* r_ = (r);                                \
        ASSERT_TRUE(r_);                                \
        EXPECT_EQ(r_->type, uint32_t(t));               \
        EXPECT_EQ(dims(r_), Shape(s));                  \
        EXPECT_EQ(values(r_), Ints(v));                 \
    } while (0)
// The result expression is evaluated once, into r_, so a call with side effects is safe to pass.
// ASSERT_TRUE returns from the enclosing function on null, which protects the lines below it and
// restricts the macro to functions returning void.
#define EXPECT_CHARS(r, s, v)                           \
    do {                                                \
        Array* r_ = (r);                                \
        ASSERT_TRUE(r_);                                \
        EXPECT_EQ(r_->type, uint32_t(zu::CHAR));        \
        EXPECT_EQ(dims(r_), Shape(s));                  \
        EXPECT_EQ(chars_of(r_), std::string(v));        \
    } while (0)
// The parentheses keep a list with commas together as one macro argument, where a bare braced list
// would be split. S() is the shape of a scalar, while S(0) is the shape of an empty list.
#define S(...) Shape({__VA_ARGS__})
#define V(...) Ints({__VA_ARGS__})

// ---- $ # -----------------------------------------------------------------------------
TEST_F(StructuralTest, ShapeAndTally) {
    // A scalar has no axes, so its shape is an empty list, still of type INT. An array without
    // atoms keeps its axes, as 2 0 3 shows.
    EXPECT_INTS(zu::shape_of(num(5), nullptr), zu::INT, S(0), V());
    EXPECT_INTS(zu::shape_of(ints({2, 0, 3}, {}), nullptr), zu::INT, S(3), V(2, 0, 3));
    // Tally counts items along the first axis: 4 for a 4-by-2 table, and 1 for a scalar, which
    // counts as a single item.
    EXPECT_INTS(zu::tally(num(5), nullptr), zu::INT, S(), V(1));
    EXPECT_INTS(zu::tally(ints({4, 2}, {}), nullptr), zu::INT, S(), V(4));
}

TEST_F(StructuralTest, ReshapeRepeatsOrCutsTheAtoms) {
    EXPECT_INTS(zu::reshape(num(3), num(7), nullptr), zu::INT, S(3), V(7, 7, 7));
    EXPECT_INTS(zu::reshape(list({2, 3}), list({1, 2}), nullptr), zu::INT, S(2, 3), V(1, 2, 1, 2, 1, 2));
    EXPECT_INTS(zu::reshape(list({5}), list({1, 2, 3, 4, 5, 6, 7}), nullptr), zu::INT, S(5), V(1, 2, 3, 4, 5));
    // An empty shape asks for a scalar and takes the first atom, here 5.
    EXPECT_INTS(zu::reshape(zu::empty, list({5, 6}), nullptr), zu::INT, S(), V(5));
    // An empty y is accepted when no atoms are needed, and the result keeps the BOOL type of
    // zu::empty. The error cases below show the same y refused for a length of 2.
    EXPECT_INTS(zu::reshape(num(0), zu::empty, nullptr), zu::BOOL, S(0), V());
    // a table's items are reshaped, not its atoms
    EXPECT_INTS(zu::reshape(num(2), ints({3, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), nullptr), zu::INT,
                S(2, 4), V(1, 2, 3, 4, 5, 6, 7, 8));
    // Whole rows are cycled: five rows from two run 1 2, 3 4, 1 2, 3 4, 1 2.
    EXPECT_INTS(zu::reshape(num(5), ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(5, 2),
                V(1, 2, 3, 4, 1, 2, 3, 4, 1, 2));
    // reshape_atoms ignores the items of y and works on its atoms, so 2 2 takes the first four of
    // them. Plain reshape would keep the row length and give 2 by 2 by 4.
    EXPECT_INTS(zu::reshape_atoms(list({2, 2}), ints({3, 4}, {1, 2, 3, 4})), zu::INT, S(2, 2),
                V(1, 2, 3, 4));
    EXPECT_CHARS(zu::reshape(list({2, 5}), text("abc"), nullptr), S(2, 5), "abcabcabca");
    Array* b = boxes({list({1}), text("x")});
    Array* r = zu::reshape(num(5), b, nullptr);
    ASSERT_TRUE(r);
    // Five boxes drawn from two repeat with period 2, so box 4 is box 0 again and must be the same
    // pointer.
    EXPECT_EQ(zu::box_atoms(r)[4], zu::box_atoms(b)[0]);  // boxes are shared, not copied
}

TEST_F(StructuralTest, ReshapeErrors) {
    struct Case {
        Array* x;
        Array* y;
        int error;
    };
    Array* half = zu::scalar_float(1.5);
    // The two limit cases differ. 65536 by 65536 asks for 2^32 atoms, while a shape of 130 ones
    // asks for only one atom but too many axes. A length of 2 from an empty y fails because there
    // is nothing to repeat.
    for (Case c : std::vector<Case>{{num(-1), num(5), zu::DOMAIN_ERROR},
                                    {half, num(5), zu::DOMAIN_ERROR},
                                    {text("a"), num(5), zu::DOMAIN_ERROR},
                                    {num(2), zu::empty, zu::LENGTH_ERROR},
                                    {list({65536, 65536}), num(1), zu::LIMIT_ERROR},
                                    {ints({130}, {1}), num(1), zu::LIMIT_ERROR}})
        expect_error(zu::reshape(c.x, c.y, nullptr), c.error, "reshape");
    // the lengths are checked before the argument: a negative length beats an empty y
    expect_error(zu::reshape(list({-1, 2}), zu::empty, nullptr), zu::DOMAIN_ERROR, "negative first");
    // A null argument gives a null result without raising a new error. That is what allows calls
    // to be nested, with the error of the inner call left pending for the caller.
    EXPECT_EQ(zu::reshape(nullptr, num(1), nullptr), nullptr);
    EXPECT_FALSE(zu::error_pending());
}

TEST_F(StructuralTest, CopyRepeatsItems) {
    // Each count applies to the item at its position: one 7, no 8, two 9s. A single count serves
    // all items, and a scalar y is repeated for every count, so 1 2 with 5 gives 1 + 2 = 3 fives.
    EXPECT_INTS(zu::copy(list({1, 0, 2}), list({7, 8, 9}), nullptr), zu::INT, S(3), V(7, 9, 9));
    EXPECT_INTS(zu::copy(num(2), list({7, 8}), nullptr), zu::INT, S(4), V(7, 7, 8, 8));
    EXPECT_INTS(zu::copy(list({1, 2}), num(5), nullptr), zu::INT, S(3), V(5, 5, 5));
    // The result is a list even when y is a scalar and nothing is copied.
    EXPECT_INTS(zu::copy(num(0), num(5), nullptr), zu::INT, S(0), V());
    EXPECT_INTS(zu::copy(list({0, 3}), ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(3, 2), V(3, 4, 3, 4, 3, 4));
    Array* mask = zu::convert_type(list({1, 0, 1, 1}), zu::BOOL);
    EXPECT_CHARS(zu::copy(mask, text("abcd"), nullptr), S(3), "acd");
    EXPECT_CHARS(zu::copy(num(3), chars({2, 3}, "abcdef"), nullptr), S(6, 3), "abcabcabcdefdefdef");
    struct Case {
        Array* x;
        Array* y;
        int error;
    };
    // The last two cases both ask for 2^31 items, one more than a 32-bit axis can hold. The first
    // reaches it by summing 2147483647 + 1, the second by multiplying 1073741824 by 2 items, so
    // both ways of counting are tested.
    for (Case c : std::vector<Case>{{list({1, 0}), list({1, 2, 3}), zu::LENGTH_ERROR},
                                    {list({1, -1}), list({1, 2}), zu::DOMAIN_ERROR},
                                    {text("ab"), list({1, 2}), zu::DOMAIN_ERROR},
                                    {list({2147483647, 1}), list({1, 2}), zu::LIMIT_ERROR},
                                    {num(1073741824), list({1, 2}), zu::LIMIT_ERROR}})
        expect_error(zu::copy(c.x, c.y, nullptr), c.error, "copy");
}

// A BOOL mask copies what the same mask as INT counts copies (the plain loop), for masks of
// lengths around the 8- and 64-atom blocks the selection skips: all zeros, all ones, sparse,
// dense, a single 1 at either end; items of 1, 4 and 8 bytes, rows and boxes. The positions of
// the ones (m # i. # m made directly) are those the counts pick from i. # m.
TEST_F(StructuralTest, BooleanCopyAgreesWithCountedCopy) {
    // Type, rank, shape and atom count are asserted before the bytes, because the final memcmp
    // takes its length from r and must stay inside plain too. Boxes are compared as pointers, so
    // both ways of copying must share the same contents.
    auto expect_same = [](Array* r, Array* plain, const std::string& what) {
        ASSERT_TRUE(r && plain) << what;
        ASSERT_EQ(r->type, plain->type) << what;
        ASSERT_EQ(r->rank, plain->rank) << what;
        ASSERT_EQ(std::memcmp(r->shape, plain->shape, 4 * size_t(r->rank)), 0) << what;
        ASSERT_EQ(r->atoms, plain->atoms) << what;
        EXPECT_EQ(std::memcmp(zu::atoms_of(r), zu::atoms_of(plain), size_t(r->atoms) * zu::atom_size(r->type)), 0)
            << what;
    };
    const char* kinds[] = {"zeros", "ones", "sparse", "dense", "first", "last"};
    for (int32_t n : {0, 1, 7, 8, 9, 63, 64, 65, 127, 129, 1000, 70001}) {
        // The integers 0 to n-1 identify the position each picked item came from. The other arrays
        // supply items of one byte, eight bytes, three-byte rows and boxes that all share one
        // content.
        Array* ys[] = {zu::integers(num(n), nullptr), zu::reshape(num(n), text("abcdefghij"), nullptr),
                       zu::reshape(num(n), zu::scalar_float(2.5), nullptr),
                       zu::reshape(list({n, 3}), text("abcdefghij"), nullptr),
                       zu::reshape(num(n), zu::box(text("ab"), nullptr), nullptr)};
        for (const char* kind : kinds) {
            // The mark is taken after ys is built, so popping to it frees what one kind of mask
            // made and leaves the arguments for the next. Without it, the results of all 72
            // combinations would pile up until the end of the test.
            zu::Mark step = zu::temp_mark();
            // Parentheses make n zeros here; braces would make a list of the two values.
            Ints counts(size_t(n), 0);
            for (int32_t i = 0; i < n; ++i) {
                const std::string k = kind;
                // Sparse sets positions 5, 102, 199 and so on, leaving runs of 96 zeros that
                // contain whole empty blocks. Dense clears one position in five, so no full block
                // of 8 is all ones. Short lengths may make kinds coincide: sparse of 1 is all
                // zeros.
                counts[size_t(i)] = k == "ones" || (k == "sparse" && i % 97 == 5) || (k == "dense" && i % 5 != 2) ||
                                    (k == "first" && i == 0) || (k == "last" && i == n - 1);
            }
            Array* as_ints = list(counts);
            Array* mask = zu::convert_type(as_ints, zu::BOOL);
            ASSERT_NE(mask, nullptr);
            const std::string what = std::string(kind) + " of " + std::to_string(n);
            for (Array* y : ys)
                expect_same(zu::copy(mask, y, nullptr), zu::copy(as_ints, y, nullptr), what + " type " +
                                                                                         std::to_string(y->type));
            // Picking from 0 to n-1 by the counts yields the positions themselves, so it serves as
            // the reference here as well.
            expect_same(zu::positions_of_ones(mask), zu::copy(as_ints, ys[0], nullptr), what + " positions");
            zu::pop_to(step);
        }
    }
}

// ---- , ,. ,: ---------------------------------------------------------------------------
TEST_F(StructuralTest, AppendListsAndTypes) {
    EXPECT_INTS(zu::append(list({1, 2}), num(3), nullptr), zu::INT, S(3), V(1, 2, 3));
    EXPECT_INTS(zu::append(num(1), num(2), nullptr), zu::INT, S(2), V(1, 2));
    // Mixed numeric types meet in the wider one, so the integer 1 becomes 1.0.
    Array* f = zu::append(list({1}), zu::scalar_float(2.5), nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, uint32_t(zu::FLOAT));
    EXPECT_EQ(zu::float_atoms(f)[0], 1.0);
    EXPECT_EQ(zu::float_atoms(f)[1], 2.5);
    // An empty side places no demand on the type: an empty INT list joins characters and the
    // result is CHAR. The domain errors below arise only because both sides have atoms.
    EXPECT_CHARS(zu::append(zu::new_array(zu::INT, 0, 1, nullptr), text("abc"), nullptr), S(3), "abc");
    EXPECT_INTS(zu::append(zu::empty, text(""), nullptr), zu::CHAR, S(0), V());
    expect_error(zu::append(text("ab"), num(1), nullptr), zu::DOMAIN_ERROR, "chars and numbers");
    expect_error(zu::append(boxes({num(1)}), num(1), nullptr), zu::DOMAIN_ERROR, "boxes and numbers");
    // boxes joined with boxes that carry fills become boxes with fill
    Array* joined = zu::append(boxes({num(1)}), zu::boxed_to_boxfill(boxes({num(2)})), nullptr);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->type, uint32_t(zu::BOXFILL));
    EXPECT_EQ(joined->atoms, 2);
}

TEST_F(StructuralTest, AppendPadsItemsWithFill) {
    // 2-by-3 , list of 5: the rows are padded, the list is the last row
    EXPECT_INTS(zu::append(ints({2, 3}, {1, 2, 3, 4, 5, 6}), list({7, 8, 9, 10, 11}), nullptr), zu::INT, S(3, 5),
                V(1, 2, 3, 0, 0, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11));
    // A scalar is not padded but spread over a whole item: 0 becomes the row 0 0 0, and 9 below
    // becomes 9 9. A list of one atom would get fills instead.
    EXPECT_INTS(zu::append(ints({2, 3}, {1}), num(0), nullptr), zu::INT, S(3, 3), V(1, 1, 1, 1, 1, 1, 0, 0, 0));
    EXPECT_INTS(zu::append(num(9), ints({1, 2}, {1, 2}), nullptr), zu::INT, S(2, 2), V(9, 9, 1, 2));
    // Rows of length 0 still count as rows. The three of them are widened to four zeros each,
    // ahead of the two rows of 5.
    EXPECT_INTS(zu::append(ints({3, 0}, {}), ints({2, 4}, {5}), nullptr), zu::INT, S(5, 4),
                V(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5));
    // a list below a 3-axis array gets leading axes of length 1
    EXPECT_INTS(zu::append(ints({0, 0, 3}, {}), list({1, 2}), nullptr), zu::INT, S(1, 1, 3), V(1, 2, 0));
    EXPECT_CHARS(zu::append(chars({1, 2}, "ab"), text("cde"), nullptr), S(2, 3), "ab cde");
    // padding of a middle axis: 2-by-1-by-2 against 1-by-2-by-2
    EXPECT_INTS(zu::append(ints({2, 1, 2}, {1, 2, 3, 4}), ints({1, 2, 2}, {5, 6, 7, 8}), nullptr), zu::INT,
                S(3, 2, 2), V(1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 7, 8));
    // boxes pad with a box of empty
    Array* r = zu::append(boxes({num(1)}), zu::new_array(zu::BOXED, 0, 2, S(0, 2).data()), nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(dims(r), S(1, 2));
    // The fill is zu::empty itself, compared by address, and not a fresh empty array.
    EXPECT_EQ(zu::box_atoms(r)[1], zu::empty);
}

TEST_F(StructuralTest, RavelItemizeAndStitch) {
    EXPECT_INTS(zu::ravel(ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(4), V(1, 2, 3, 4));
    EXPECT_INTS(zu::ravel(num(4), nullptr), zu::INT, S(1), V(4));
    // Each item is flattened into a row, and the result is always a table: a scalar gives 1 by 1,
    // a list becomes a column, and 2 by 2 by 2 becomes 2 by 4.
    EXPECT_INTS(zu::ravel_items(num(4), nullptr), zu::INT, S(1, 1), V(4));
    EXPECT_INTS(zu::ravel_items(list({1, 2}), nullptr), zu::INT, S(2, 1), V(1, 2));
    EXPECT_INTS(zu::ravel_items(ints({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}), nullptr), zu::INT, S(2, 4),
                V(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_INTS(zu::ravel_items(ints({0, 3}, {}), nullptr), zu::INT, S(0, 3), V());
    // Itemize adds a leading axis of length 1, turning the whole array into a single item.
    EXPECT_INTS(zu::itemize(list({1, 2}), nullptr), zu::INT, S(1, 2), V(1, 2));
    EXPECT_INTS(zu::itemize(num(3), nullptr), zu::INT, S(1), V(3));
    // Stitch joins item by item, so two lists of 3 become three pairs. A scalar is repeated for
    // each row, and a list beside a table gives one atom to each row.
    EXPECT_INTS(zu::stitch(list({1, 2, 3}), list({4, 5, 6}), nullptr), zu::INT, S(3, 2), V(1, 4, 2, 5, 3, 6));
    EXPECT_INTS(zu::stitch(num(0), ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(2, 3), V(0, 1, 2, 0, 3, 4));
    EXPECT_INTS(zu::stitch(ints({2, 2}, {1, 2, 3, 4}), list({8, 9}), nullptr), zu::INT, S(2, 3), V(1, 2, 8, 3, 4, 9));
    // Two scalars give a list of 2, not a 1-by-2 table.
    EXPECT_INTS(zu::stitch(num(1), num(2), nullptr), zu::INT, S(2), V(1, 2));
    expect_error(zu::stitch(list({1, 2}), list({4, 5, 6}), nullptr), zu::LENGTH_ERROR, "stitch rows");
    expect_error(zu::stitch(text("ab"), list({4, 5}), nullptr), zu::DOMAIN_ERROR, "stitch types");
}

TEST_F(StructuralTest, Laminate) {
    // Laminate makes each argument one item of a new leading axis. Two scalars give 2 by 1, a
    // scalar beside a list is spread over its length, and the shorter of two lists is padded with
    // fill.
    EXPECT_INTS(zu::laminate(num(1), num(2), nullptr), zu::INT, S(2, 1), V(1, 2));
    EXPECT_INTS(zu::laminate(list({1, 2, 3}), num(4), nullptr), zu::INT, S(2, 3), V(1, 2, 3, 4, 4, 4));
    EXPECT_INTS(zu::laminate(num(4), list({1, 2}), nullptr), zu::INT, S(2, 2), V(4, 4, 1, 2));
    EXPECT_INTS(zu::laminate(list({1, 2}), list({3, 4, 5}), nullptr), zu::INT, S(2, 3), V(1, 2, 0, 3, 4, 5));
    EXPECT_CHARS(zu::laminate(text("ab"), text("c"), nullptr), S(2, 2), "abc ");
}

// ---- { -----------------------------------------------------------------------------
TEST_F(StructuralTest, FromItems) {
    Array* abc = text("abc");
    // The shape of the index takes the place of the item axis. A scalar index therefore leaves no
    // axis, a 2-by-2 index gives 2 by 2, and negative indices count from the end.
    EXPECT_CHARS(zu::from(num(1), abc, nullptr), S(), "b");
    EXPECT_CHARS(zu::from(num(-1), abc, nullptr), S(), "c");
    EXPECT_CHARS(zu::from(ints({2, 2}, {0, 1, 2, 0}), abc, nullptr), S(2, 2), "abca");
    EXPECT_INTS(zu::from(list({2, 0}), ints({3, 2}, {1, 2, 3, 4, 5, 6}), nullptr), zu::INT, S(2, 2), V(5, 6, 1, 2));
    EXPECT_INTS(zu::from(zu::empty, list({1, 2}), nullptr), zu::INT, S(0), V());
    // A scalar y acts as a single item, so index 0 is valid and may be repeated.
    EXPECT_INTS(zu::from(list({0, 0}), num(7), nullptr), zu::INT, S(2), V(7, 7));
    EXPECT_INTS(zu::from(list({1}), ints({2, 0}, {}), nullptr), zu::INT, S(1, 0), V());
    // Three items allow indices from -3 to 2. The first two values lie just outside at either end,
    // and in the third one bad index fails the whole call.
    for (Array* bad : {num(3), num(-4), list({0, 5})})
        expect_error(zu::from(bad, abc, nullptr), zu::INDEX_ERROR, "index");
    expect_error(zu::from(list({1}), ints({0, 3}, {}), nullptr), zu::INDEX_ERROR, "no items");
    expect_error(zu::from(zu::scalar_float(0.5), abc, nullptr), zu::DOMAIN_ERROR, "non-integral");
    expect_error(zu::from(text("a"), abc, nullptr), zu::DOMAIN_ERROR, "characters");
}

TEST_F(StructuralTest, FromWithABoxedIndex) {
    Array* table = ints({3, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // (< 1 ; 0 2) { table: row 1, columns 0 and 2
    EXPECT_INTS(zu::from(box_of(boxes({num(1), list({0, 2})})), table, nullptr), zu::INT, S(2), V(3, 5));
    // (< (<<0) ; 1): column 1 without row 0
    EXPECT_INTS(zu::from(box_of(boxes({box_of(num(0)), num(1)})), table, nullptr), zu::INT, S(2), V(4, 7));
    // an unboxed list gives one scalar index per axis
    EXPECT_INTS(zu::from(box_of(list({2, -1})), table, nullptr), zu::INT, S(), V(8));
    // fewer entries than axes: whole cells of the rest; index shapes multiply out
    EXPECT_INTS(zu::from(box_of(boxes({list({2, 0})})), table, nullptr), zu::INT, S(2, 3), V(6, 7, 8, 0, 1, 2));
    // Index shapes 2 1 and 2 join into the result shape 2 1 2: rows 0 and 1, each with columns 1
    // and 2.
    EXPECT_INTS(zu::from(box_of(boxes({ints({2, 1}, {0, 1}), list({1, 2})})), table, nullptr), zu::INT, S(2, 1, 2),
                V(1, 2, 4, 5));
    // No entries select along no axes, so the whole of y comes back, here the scalar itself.
    EXPECT_INTS(zu::from(box_of(zu::empty), num(5), nullptr), zu::INT, S(), V(5));
    expect_error(zu::from(box_of(ints({1, 1}, {0})), table, nullptr), zu::RANK_ERROR, "rank");
    expect_error(zu::from(box_of(list({0, 0, 0})), table, nullptr), zu::LENGTH_ERROR, "entries");
    expect_error(zu::from(box_of(list({0, 3})), table, nullptr), zu::INDEX_ERROR, "range");
    // Excluded indices are range-checked as well: leaving out row 3 of a three-row table is an
    // error, not a request for all rows.
    expect_error(zu::from(box_of(boxes({box_of(num(3))})), table, nullptr), zu::INDEX_ERROR, "complement");
}

TEST_F(StructuralTest, Catalogue) {
    // One box for each combination, with the last list varying fastest. The shape is 2 by 3, box 0
    // holds 0 2 and box 5 holds 1 4.
    Array* r = zu::catalogue(boxes({list({0, 1}), list({2, 3, 4})}), nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, uint32_t(zu::BOXED));
    EXPECT_EQ(dims(r), S(2, 3));
    EXPECT_EQ(values(zu::box_atoms(r)[0]), V(0, 2));
    EXPECT_EQ(values(zu::box_atoms(r)[5]), V(1, 4));
    // The contents are brought to a common type, so the BOOL 1 becomes FLOAT beside 2.5. A scalar
    // content adds no axis, which is why the shape is just 1.
    Array* mixed = zu::catalogue(boxes({zu::convert_type(list({1}), zu::BOOL), zu::scalar_float(2.5)}), nullptr);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(dims(mixed), S(1));
    EXPECT_EQ(zu::box_atoms(mixed)[0]->type, uint32_t(zu::FLOAT));
    Array* plain = zu::catalogue(list({1, 2}), nullptr);  // unboxed: boxed as it is
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rank, 0);
    EXPECT_EQ(values(zu::box_atoms(plain)[0]), V(1, 2));
    // An empty list leaves no combinations but keeps its axis of length 0.
    Array* none = zu::catalogue(boxes({list({1}), zu::empty}), nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(dims(none), S(1, 0));
    expect_error(zu::catalogue(boxes({list({0, 1}), text("ab")}), nullptr), zu::DOMAIN_ERROR, "types");
}

// ---- {. }. and the monads ------------------------------------------------------------
TEST_F(StructuralTest, TakeAndOvertake) {
    Array* y = list({1, 2, 3});
    // A positive length takes from the front and fills at the end; a negative one takes from the
    // end and fills at the front.
    EXPECT_INTS(zu::take(num(5), y, nullptr), zu::INT, S(5), V(1, 2, 3, 0, 0));
    EXPECT_INTS(zu::take(num(-5), y, nullptr), zu::INT, S(5), V(0, 0, 1, 2, 3));
    EXPECT_INTS(zu::take(num(-2), y, nullptr), zu::INT, S(2), V(2, 3));
    EXPECT_INTS(zu::take(num(0), y, nullptr), zu::INT, S(0), V());
    EXPECT_INTS(zu::take(num(3), y, nullptr), zu::INT, S(3), V(1, 2, 3));
    EXPECT_CHARS(zu::take(num(4), text("ab"), nullptr), S(4), "ab  ");
    // A y without atoms does not pass on its type: the fills are BOOL zeros even though y is CHAR.
    // The empty INT tables below behave the same way.
    EXPECT_INTS(zu::take(num(3), text(""), nullptr), zu::BOOL, S(3), V(0, 0, 0));
    // A scalar is given an axis of length 1 for each requested length, so 5 lands in the first
    // corner and the rest is fill.
    EXPECT_INTS(zu::take(list({2, 3}), num(5), nullptr), zu::INT, S(2, 3), V(5, 0, 0, 0, 0, 0));
    Array* table = ints({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Each length works on its own axis: the last two rows, then four columns of which the fourth
    // is fill. Axes without a length are kept whole.
    EXPECT_INTS(zu::take(list({-2, 4}), table, nullptr), zu::INT, S(2, 4), V(4, 5, 6, 0, 7, 8, 9, 0));
    EXPECT_INTS(zu::take(list({2}), table, nullptr), zu::INT, S(2, 3), V(1, 2, 3, 4, 5, 6));
    EXPECT_INTS(zu::take(num(2), ints({0, 2}, {}), nullptr), zu::BOOL, S(2, 2), V(0, 0, 0, 0));
    EXPECT_INTS(zu::take(num(2), ints({3, 0}, {}), nullptr), zu::BOOL, S(2, 0), V());
    Array* b = zu::take(num(2), boxes({num(1)}), nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(zu::box_atoms(b)[1], zu::empty);
    expect_error(zu::take(list({1, 2, 3}), y, nullptr), zu::LENGTH_ERROR, "lengths");
    expect_error(zu::take(zu::scalar_float(1.5), y, nullptr), zu::DOMAIN_ERROR, "non-integral");
}

TEST_F(StructuralTest, TakeUsesTheFitFill) {
    // take_fill is global state, and the ASSERT below can leave the test early. Resetting it in a
    // destructor covers every way out, so no later test fills with a value set here.
    struct Restore {
        ~Restore() { zu::take_fill = zu::empty; }
    } restore;
    zu::take_fill = num(9);
    EXPECT_INTS(zu::take(num(5), list({1, 2}), nullptr), zu::INT, S(5), V(1, 2, 9, 9, 9));
    EXPECT_INTS(zu::take(num(1), list({1, 2}), nullptr), zu::INT, S(1), V(1));  // no overtake
    // The fill takes part in choosing the type: 0.5 turns an INT list into FLOAT when fills are
    // needed.
    zu::take_fill = zu::scalar_float(0.5);
    Array* f = zu::take(num(3), list({1}), nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, uint32_t(zu::FLOAT));
    EXPECT_EQ(zu::float_atoms(f)[2], 0.5);
    zu::take_fill = zu::scalar_char('*');
    // With no atoms in y, the fill alone decides the type. The next case has a number in y, and a
    // character fill cannot be joined to it.
    EXPECT_CHARS(zu::take(num(3), text(""), nullptr), S(3), "***");
    expect_error(zu::take(num(3), list({1}), nullptr), zu::DOMAIN_ERROR, "character fill");
    EXPECT_INTS(zu::drop(num(1), list({1, 2}), nullptr), zu::INT, S(1), V(2));  // drop never fills
}

TEST_F(StructuralTest, DropAndTheMonads) {
    Array* y = list({1, 2, 3, 4});
    EXPECT_INTS(zu::drop(num(2), y, nullptr), zu::INT, S(2), V(3, 4));
    EXPECT_INTS(zu::drop(num(-1), y, nullptr), zu::INT, S(3), V(1, 2, 3));
    // Dropping more than there is, from either end, leaves an empty list that keeps the type of y.
    EXPECT_INTS(zu::drop(num(5), y, nullptr), zu::INT, S(0), V());
    EXPECT_INTS(zu::drop(num(-9), y, nullptr), zu::INT, S(0), V());
    EXPECT_INTS(zu::drop(list({1, 1}), ints({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), nullptr), zu::INT, S(2, 2),
                V(5, 6, 8, 9));
    // Drop treats a scalar as a list of one, so even dropping nothing returns a list.
    EXPECT_INTS(zu::drop(num(0), num(5), nullptr), zu::INT, S(1), V(5));
    expect_error(zu::drop(list({1, 1}), y, nullptr), zu::LENGTH_ERROR, "drop lengths");
    EXPECT_INTS(zu::head(y, nullptr), zu::INT, S(), V(1));
    EXPECT_INTS(zu::tail(y, nullptr), zu::INT, S(), V(4));
    EXPECT_INTS(zu::behead(y, nullptr), zu::INT, S(3), V(2, 3, 4));
    EXPECT_INTS(zu::curtail(y, nullptr), zu::INT, S(3), V(1, 2, 3));
    EXPECT_INTS(zu::head(ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(2), V(1, 2));
    EXPECT_INTS(zu::head(num(6), nullptr), zu::INT, S(), V(6));
    // Removing an item from an empty list gives an empty list, while head and tail must return an
    // item and so fail with an index error.
    EXPECT_INTS(zu::behead(zu::empty, nullptr), zu::BOOL, S(0), V());
    EXPECT_INTS(zu::curtail(zu::empty, nullptr), zu::BOOL, S(0), V());
    expect_error(zu::head(zu::empty, nullptr), zu::INDEX_ERROR, "head of empty");
    expect_error(zu::tail(zu::empty, nullptr), zu::INDEX_ERROR, "tail of empty");
}

// ---- |. |: ----------------------------------------------------------------------------
TEST_F(StructuralTest, ReverseAndRotate) {
    EXPECT_CHARS(zu::reverse(text("abc"), nullptr), S(3), "cba");
    EXPECT_INTS(zu::reverse(num(4), nullptr), zu::INT, S(), V(4));
    // Only the order of the items changes: the rows are reversed and each row stays intact.
    EXPECT_INTS(zu::reverse(ints({3, 2}, {1, 2, 3, 4, 5, 6}), nullptr), zu::INT, S(3, 2), V(5, 6, 3, 4, 1, 2));
    EXPECT_INTS(zu::reverse(zu::empty, nullptr), zu::BOOL, S(0), V());
    Array* y = list({1, 2, 3});
    EXPECT_INTS(zu::rotate(num(1), y, nullptr), zu::INT, S(3), V(2, 3, 1));
    EXPECT_INTS(zu::rotate(num(-1), y, nullptr), zu::INT, S(3), V(3, 1, 2));
    // Rotation goes to the left and wraps modulo the length: 7 over 5 items is a shift of 2, and
    // -7 is the same as a shift of 3. The full length, 5, changes nothing.
    EXPECT_INTS(zu::rotate(num(7), list({1, 2, 3, 4, 5}), nullptr), zu::INT, S(5), V(3, 4, 5, 1, 2));
    EXPECT_INTS(zu::rotate(num(-7), list({1, 2, 3, 4, 5}), nullptr), zu::INT, S(5), V(4, 5, 1, 2, 3));
    EXPECT_INTS(zu::rotate(num(5), list({1, 2, 3, 4, 5}), nullptr), zu::INT, S(5), V(1, 2, 3, 4, 5));
    EXPECT_INTS(zu::rotate(num(1), ints({2, 2}, {1, 2, 3, 4}), nullptr), zu::INT, S(2, 2), V(3, 4, 1, 2));
    EXPECT_INTS(zu::rotate(num(1), num(9), nullptr), zu::INT, S(), V(9));
    expect_error(zu::rotate(text("a"), y, nullptr), zu::DOMAIN_ERROR, "rotate by a character");
}

TEST_F(StructuralTest, Transpose) {
    Array* t23 = ints({2, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_INTS(zu::transpose(t23, nullptr), zu::INT, S(3, 2), V(1, 4, 2, 5, 3, 6));
    EXPECT_INTS(zu::transpose(list({1, 2}), nullptr), zu::INT, S(2), V(1, 2));
    Array* cube = ints({2, 3, 4}, {});
    for (int i = 0; i < 24; ++i) zu::int_atoms(cube)[i] = i;
    Array* all = zu::transpose(cube, nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(dims(all), S(4, 3, 2));
    EXPECT_EQ(values(all)[1], 12);  // (0,0,1) of the result is (1,0,0) of y
    // Atom 2 is position (0,1,0) in a 4-by-3-by-2 result and comes from (0,1,0) of y, which is 1 *
    // 4 = 4.
    EXPECT_EQ(values(all)[2], 4);
    Array* moved = zu::transpose_dyad(num(0), cube, nullptr);  // axis 0 goes to the end
    ASSERT_TRUE(moved);
    EXPECT_EQ(dims(moved), S(3, 4, 2));
    EXPECT_EQ(values(moved)[1], 12);
    Array* last = zu::transpose_dyad(list({2, 1}), cube, nullptr);  // axes 0, then 2 and 1
    ASSERT_TRUE(last);
    EXPECT_EQ(dims(last), S(2, 4, 3));
    // In the 2-by-4-by-3 result, atom 1 is (0,0,1) and comes from (0,1,0) of y, which is 4. Atom 3
    // is (0,1,0) and comes from (0,0,1), which is 1.
    EXPECT_EQ(values(last)[1], 4);
    EXPECT_EQ(values(last)[3], 1);
    EXPECT_INTS(zu::transpose_dyad(list({1, 0}), t23, nullptr), zu::INT, S(3, 2), V(1, 4, 2, 5, 3, 6));
    EXPECT_INTS(zu::transpose_dyad(zu::empty, t23, nullptr), zu::INT, S(2, 3), V(1, 2, 3, 4, 5, 6));
    // a big table goes through the blocked path with partial blocks at the edges
    Array* big = ints({37, 70}, {});
    // Each atom holds its own position, so any misplaced atom is detected. The comparison gathers
    // into one flag to report a failure once, not up to 2590 times.
    for (int i = 0; i < 37 * 70; ++i) zu::int_atoms(big)[i] = i;
    Array* bt = zu::transpose(big, nullptr);
    ASSERT_TRUE(bt);
    bool same = true;
    for (int i = 0; i < 37; ++i)
        for (int j = 0; j < 70; ++j) same = same && zu::int_atoms(bt)[j * 37 + i] == i * 70 + j;
    EXPECT_TRUE(same);
}

TEST_F(StructuralTest, TransposeDiagonals) {
    Array* t33 = ints({3, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_INTS(zu::transpose_dyad(box_of(list({0, 1})), t33, nullptr), zu::INT, S(3), V(0, 4, 8));
    // The axes in one box run together, and their diagonal is as long as the shorter one: a 2-by-3
    // table gives only 0 and 4.
    EXPECT_INTS(zu::transpose_dyad(box_of(list({0, 1})), ints({2, 3}, {0, 1, 2, 3, 4, 5}), nullptr), zu::INT, S(2),
                V(0, 4));
    // 2-by-2-by-3: the diagonal of the first two axes, each a row of 3
    Array* cube = ints({2, 2, 3}, {});
    for (int i = 0; i < 12; ++i) zu::int_atoms(cube)[i] = i;
    // The joined axis becomes the last one. For each k from 0 to 2 the pair is cell (0,0,k), which
    // is k, and cell (1,1,k), which is 9 + k.
    EXPECT_INTS(zu::transpose_dyad(box_of(list({0, 1})), cube, nullptr), zu::INT, S(3, 2), V(0, 9, 1, 10, 2, 11));
    // Here x gives the result axis for each axis of y, and a repeated number forms a diagonal.
    // Result (i,j) is y at (j,i,j): (0,1) reads (1,0,1), which is 7, and (1,0) reads (0,1,0),
    // which is 3.
    EXPECT_INTS(zu::transpose_general(list({1, 0, 1}), cube), zu::INT, S(2, 2), V(0, 7, 3, 10));
    expect_error(zu::transpose_dyad(list({0, 0}), t33, nullptr), zu::INDEX_ERROR, "named twice");
    expect_error(zu::transpose_dyad(list({0, 1, 2}), t33, nullptr), zu::INDEX_ERROR, "out of range");
    expect_error(zu::transpose_dyad(boxes({list({0}), list({0})}), t33, nullptr), zu::INDEX_ERROR, "boxes twice");
    // The general form needs one entry for each axis of y, and the entries must name every result
    // axis from 0 up to the largest: 0 2 leaves out 1.
    expect_error(zu::transpose_general(list({0}), t33), zu::LENGTH_ERROR, "general length");
    expect_error(zu::transpose_general(list({0, 2}), t33), zu::INDEX_ERROR, "axis 1 unnamed");
}

// ---- C. A. ------------------------------------------------------------------------------
TEST_F(StructuralTest, CyclesAndDirectForms) {
    // A cycle starts at its largest element and follows the permutation: position 2 holds 1,
    // position 1 holds 0, position 0 holds 2, giving 2 1 0. An element that stays in place forms a
    // cycle of its own.
    Array* one = zu::cycle_direct(list({2, 0, 1}), nullptr);
    ASSERT_TRUE(one);
    EXPECT_EQ(dims(one), S(1));
    EXPECT_EQ(values(zu::box_atoms(one)[0]), V(2, 1, 0));
    Array* two = zu::cycle_direct(list({0, 2, 1}), nullptr);
    ASSERT_TRUE(two);
    EXPECT_EQ(dims(two), S(2));
    EXPECT_EQ(values(zu::box_atoms(two)[0]), V(0));
    EXPECT_EQ(values(zu::box_atoms(two)[1]), V(2, 1));
    // A boxed argument goes the other way, from cycles to the direct form, so applying the verb
    // twice returns the start.
    EXPECT_INTS(zu::cycle_direct(two, nullptr), zu::INT, S(3), V(0, 2, 1));
    // cycles are sorted by their largest element, whatever order tracing finds them
    Array* sorted = zu::cycle_direct(list({3, 2, 1, 0}), nullptr);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(values(zu::box_atoms(sorted)[0]), V(2, 1));
    EXPECT_EQ(values(zu::box_atoms(sorted)[1]), V(3, 0));
    EXPECT_INTS(zu::cycle_direct(boxes({list({3, 0}), list({2, 1})}), nullptr), zu::INT, S(4), V(3, 2, 1, 0));
    Array* abc = text("abc");
    // A short permutation is completed by putting the unnamed indices first: 0 becomes 1 2 0,
    // giving "bca", and 2 becomes 0 1 2, which changes nothing.
    EXPECT_CHARS(zu::permute(num(0), abc, nullptr), S(3), "bca");
    EXPECT_CHARS(zu::permute(num(2), abc, nullptr), S(3), "abc");
    EXPECT_CHARS(zu::permute(box_of(list({0, 1})), abc, nullptr), S(3), "bac");
    // Cycles may share elements, and then their order counts, with the last box applied first:
    // swapping 1 and 2 gives "acb", then swapping 0 and 1 gives "cab".
    EXPECT_CHARS(zu::permute(boxes({list({0, 1}), list({1, 2})}), abc, nullptr), S(3), "cab");
    EXPECT_INTS(zu::inverse_perm(list({2, 0, 1})), zu::INT, S(3), V(1, 2, 0));
    expect_error(zu::cycle_direct(list({0, 0}), nullptr), zu::INDEX_ERROR, "duplicate");
    expect_error(zu::permute(box_of(list({0, 0})), abc, nullptr), zu::INDEX_ERROR, "twice in a cycle");
    expect_error(zu::permute(list({3}), abc, nullptr), zu::INDEX_ERROR, "out of range");
    expect_error(zu::cycles_to_direct(num(-1), boxes({})), zu::INDEX_ERROR, "negative order");
}

TEST_F(StructuralTest, AnagramIndices) {
    EXPECT_INTS(zu::anagram_index(list({0, 1, 2}), nullptr), zu::INT, S(), V(0));
    // The index is the position among all orderings in ascending order, so the full reversal of
    // three is the last of 3! = 6, index 5.
    EXPECT_INTS(zu::anagram_index(list({2, 1, 0}), nullptr), zu::INT, S(), V(5));
    EXPECT_INTS(zu::anagram_index(list({1}), nullptr), zu::INT, S(), V(0));  // standardised: 0 1
    EXPECT_INTS(zu::anagram_index(boxes({list({1, 0})}), nullptr), zu::INT, S(), V(1));
    Array* big = zu::anagram_index(zu::int_range(13, 12, -1), nullptr);  // 13! - 1 needs a float
    ASSERT_TRUE(big);
    EXPECT_EQ(big->type, uint32_t(zu::FLOAT));
    EXPECT_EQ(zu::float_atoms(big)[0], 6227020799.0);
    Array* abc = text("abc");
    // The orderings of abc run abc, acb, bac, bca, cab, cba. Index 1 is the second and 3 the
    // fourth, while -1 counts from the end. A list of indices gives one row for each.
    EXPECT_CHARS(zu::anagram(num(1), abc, nullptr), S(3), "acb");
    EXPECT_CHARS(zu::anagram(num(-1), abc, nullptr), S(3), "cba");
    EXPECT_CHARS(zu::anagram(num(3), abc, nullptr), S(3), "bca");
    EXPECT_CHARS(zu::anagram(list({0, 5}), abc, nullptr), S(2, 3), "abccba");
    // every index round-trips through A. y
    bool round = true;
    for (int i = 0; i < 24; ++i) {
        Array* p = zu::anagram(num(i), zu::int_range(4, 0, 1), nullptr);
        // The test of p comes before its use, so a failed call makes the flag false instead of
        // passing a null array on to values.
        round = round && p && values(zu::anagram_index(p, nullptr)) == V(i);
    }
    EXPECT_TRUE(round);
    // a large order reverses through _1 without quadratic work
    Array* r = zu::anagram(num(-1), zu::int_range(100000, 0, 1), nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(zu::int_atoms(r)[0], 99999);
    EXPECT_EQ(zu::int_atoms(r)[99999], 0);
    // Three items have six orderings, so valid indices run from -6 to 5, and both cases are one
    // step outside.
    expect_error(zu::anagram(num(6), abc, nullptr), zu::INDEX_ERROR, "past n!");
    expect_error(zu::anagram(num(-7), abc, nullptr), zu::INDEX_ERROR, "before -n!");
    expect_error(zu::anagram(zu::scalar_float(1.5), abc, nullptr), zu::DOMAIN_ERROR, "non-integral");
}

// An empty array may have axes whose product passes 64 bits; nothing may overflow on them.
TEST_F(StructuralTest, EmptyArraysWithLongAxes) {
    // The four long axes multiply to 2^64, so the atom count 0 is passed directly rather than
    // computed. Results must keep such shapes without forming the product of the long axes.
    Array* x = zu::new_array(zu::INT, 0, 5, S(0, 65536, 65536, 65536, 65536).data());
    EXPECT_INTS(zu::append(x, x, nullptr), zu::INT, S(0, 65536, 65536, 65536, 65536), V());
    // With the zero moved to the end, a product taken from left to right would overflow before
    // reaching it.
    EXPECT_INTS(zu::transpose(x, nullptr), zu::INT, S(65536, 65536, 65536, 65536, 0), V());
    EXPECT_INTS(zu::from(zu::empty, x, nullptr), zu::INT, S(0, 65536, 65536, 65536, 65536), V());
    EXPECT_INTS(zu::reverse(x, nullptr), zu::INT, S(0, 65536, 65536, 65536, 65536), V());
    EXPECT_INTS(zu::copy(num(3), x, nullptr), zu::INT, S(0, 65536, 65536, 65536, 65536), V());
    EXPECT_INTS(zu::drop(num(1), x, nullptr), zu::BOOL, S(0, 65536, 65536, 65536, 65536), V());
    Array* reversed = zu::transpose_general(list({4, 3, 2, 1, 0}), x);
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->atoms, 0);
    // These three fail because the long product is really needed: as a row length for ravel_items,
    // as a number of fills for take, and as the size of the item a scalar is spread over for
    // append.
    expect_error(zu::ravel_items(x, nullptr), zu::LIMIT_ERROR, "ravel items");
    expect_error(zu::take(num(2), x, nullptr), zu::LIMIT_ERROR, "take fills");
    expect_error(zu::append(x, num(1), nullptr), zu::LIMIT_ERROR, "a scalar item");
}

// Boxed results keep their contents through keep_result and give them back when popped.
TEST_F(StructuralTest, BoxedContentsSurviveAndAreReleased) {
    zu::Mark m = zu::temp_mark();
    Array* contents = list({1, 2, 3});
    Array* b = boxes({contents, text("ab")});
    // Taken after boxing, so it is the count to hold against once append, take and reverse have
    // shared the same contents.
    int32_t before = contents->count;
    Array* r = zu::reverse(zu::append(b, zu::take(num(3), b, nullptr), nullptr), nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->atoms, 5);
    // Append gives contents, "ab", contents, "ab" and a fill, since taking 3 from 2 boxes adds
    // one. Reversed, the fill comes first and contents stands at 2 and 4.
    EXPECT_EQ(zu::box_atoms(r)[0], zu::empty);
    EXPECT_EQ(zu::box_atoms(r)[2], contents);
    // A lower bound is enough: the count may rise while r shares the contents but must not fall
    // below what b alone accounted for.
    EXPECT_GE(contents->count, before);
    // Popping here gives back the boxes and their contents together, and the byte comparison in
    // TearDown then shows whether any content was left held.
    zu::pop_to(m);
}

}  // namespace
