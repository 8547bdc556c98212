// tests/unit/display_test.cpp: the default display: numbers in the language's notation and
// their columns, empty arrays, printing planes, the boxed display, and the boxed
// representation of verbs. Arrays are built directly, so no parser is needed.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>
#include "display/display.h"
#include "fixture.h"

namespace {

using namespace zu;
using zu_test::output;
using Rows = std::vector<std::string>;

// ---- builders ------------------------------------------------------------------------

Array* shaped(uint32_t type, std::initializer_list<int32_t> shape, int64_t atoms) {
    // The rank is the number of extents given, so an empty list makes a scalar. The atom count is
    // passed separately, and the caller must keep it equal to the product of the shape.
    std::vector<int32_t> s(shape);
    return new_array(type, atoms, int64_t(s.size()), s.data());
}
// An empty shape gives 1, since a scalar has one atom, and any zero extent gives 0.
int64_t product(std::initializer_list<int32_t> shape) {
    int64_t n = 1;
    for (int32_t a : shape) n *= a;
    return n;
}
// Values are reused in turn when v is shorter than the array. An empty v works only if the shape
// has a zero extent: the loop then never reaches the remainder by v.size(). int_list({}) relies on
// this.
Array* ints(std::initializer_list<int32_t> shape, std::vector<int32_t> v) {
    Array* a = shaped(INT, shape, product(shape));
    for (int32_t i = 0; i < a->atoms; ++i) int_atoms(a)[i] = v[size_t(i) % v.size()];
    return a;
}
Array* int_list(std::vector<int32_t> v) { return ints({int32_t(v.size())}, v); }
Array* floats(std::vector<double> v) {
    Array* a = new_array(FLOAT, int64_t(v.size()), 1, nullptr);
    for (size_t i = 0; i < v.size(); ++i) float_atoms(a)[i] = v[i];
    return a;
}
Array* text(const std::string& s) { return string_noun(int64_t(s.size()), s.data()); }
// Unlike ints, this does not reuse values: contents needs at least one entry for each atom. The
// pointers are stored as given, so two boxes may share one content.
Array* boxes(std::initializer_list<int32_t> shape, std::vector<Array*> contents) {
    Array* a = shaped(BOXED, shape, product(shape));
    for (int32_t i = 0; i < a->atoms; ++i) box_atoms(a)[i] = contents[size_t(i)];
    return a;
}
Array* box_list(std::vector<Array*> contents) { return boxes({int32_t(contents.size())}, contents); }
Array* box_scalar(Array* content) { return boxes({}, {content}); }

// The rows of a character array (its last axis), over all planes.
Rows rows_of(Array* t) {
    // A null result becomes a visible row, so a failed display shows up as a mismatch instead of a
    // crash.
    Rows rows;
    if (!t) return {"<null>"};
    int64_t c = t->rank ? t->shape[t->rank - 1] : 1;
    // With rows of no width the loop below would step by 0 and never end, and the atom count of 0
    // says nothing about how many rows there are. They are counted from the leading axes instead:
    // shape 3 0 gives three empty strings, an empty list gives one.
    if (c == 0) {
        int64_t n = t->rank <= 1 ? 1 : axis_product(t->rank - 1, t->shape);
        return Rows(size_t(n), "");
    }
    for (int64_t i = 0; i < t->atoms; i += c) rows.emplace_back(char_atoms(t) + i, size_t(c));
    return rows;
}
std::vector<int32_t> shape_of_array(Array* a) { return std::vector<int32_t>(a->shape, a->shape + a->rank); }

// The display settings are global, so a test that changes the box characters or the precision
// would affect later ones. The fixture saves the characters and puts them back; the precision is
// simply set to 6 on both sides. The forms setting is not covered, so a test that changes it must
// restore it.
class DisplayTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        std::memcpy(saved_chars, display_settings.box_chars, 11);
        display_settings.precision = 6;
    }
    void TearDown() override {
        std::memcpy(display_settings.box_chars, saved_chars, 11);
        display_settings.precision = 6;
        CoreFixture::TearDown();
    }
    // Readable box characters: the index of each corner and junction, | and -.
    static void use_digit_box_chars() { std::memcpy(display_settings.box_chars, "012345678|-", 11); }
    // Nine corners and junctions, then the vertical and the horizontal rule. There is no
    // terminating zero, hence the copies by a length of 11.
    unsigned char saved_chars[11];
};

// ---- numbers -----------------------------------------------------------------------

std::string float_text(double v) {
    // The text is taken by the returned length, so it need not end in a zero.
    char t[32];
    return std::string(t, size_t(format_float_text(v, t)));
}

// At six digits 100000 is still written out, while 1000000 needs seven and becomes 1e6. The
// underscore is the minus sign of both the number and the exponent, and exponents have no plus
// sign or leading zero: 1.5e_7, not 1.5e-07.
TEST_F(DisplayTest, FloatsInTheLanguagesNotationAtPrecisionSix) {
    double subnormal;
    // Bit pattern 5 is five times the smallest positive double. It is not zero, yet it must be
    // shown as 0.
    uint64_t bits = 5;
    std::memcpy(&subnormal, &bits, 8);
    struct Case {
        double value;
        const char* shown;
    } cases[] = {
        {3.14159265, "3.14159"},   {1e20, "1e20"},          {1e-20, "1e_20"},
        {100000, "100000"},        {1000000, "1e6"},        {1.5e-7, "1.5e_7"},
        {123456789, "1.23457e8"},  {-0.5, "_0.5"},          {0.0001, "0.0001"},
        {-2.5e-300, "_2.5e_300"},  {0, "0"},                {subnormal, "0"},
        {positive_infinity, "_"},  {-positive_infinity, "__"},
        {std::nan(""), "_."},      {-std::nan(""), "_."},   {-1e100, "_1e100"},
    };
    // Infinity keeps its sign as a second underscore, while both signs of NaN must give the same
    // text.
    for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.shown) << c.value;
}

TEST_F(DisplayTest, PrecisionSetsTheSignificantDigitsWithinTheSlot) {
    display_settings.precision = 10;
    EXPECT_EQ(float_text(1.0 / 3), "0.3333333333");
    display_settings.precision = 20;  // the widest texts still fit the 28 characters of a slot
    // Larger than a slot, so that a text somewhat over 28 characters fails the check below rather
    // than running past the buffer.
    char t[64];
    // The first value comes closest to the limit: sign, one digit, point, 19 digits, e, sign and
    // three exponent digits make 27 characters.
    for (double v : {-1.2345678901234567e-300, -0.00012345678901234567, -1.0 / 3, -1.7e308}) {
        int n = format_float_text(v, t);
        EXPECT_LE(n, 28) << v;
    }
    display_settings.precision = 99;  // out of range: held to 20 digits
    EXPECT_LE(format_float_text(-1.0 / 3, t), 28);
}

// Each column is as wide as its widest entry, with one space between columns. In the integer table
// the widths are 2 and 3, so 1 and 200 give " 1 200".
TEST_F(DisplayTest, NumericArraysAsRightAlignedColumns) {
    Array* complexes = new_array(COMPLEX, 4, 1, nullptr);
    // A zero imaginary part is left out, so {2, 0} is expected as plain 2, while a zero real part
    // stays: 0j1.
    complex_atoms(complexes)[0] = {0, 1};
    complex_atoms(complexes)[1] = {2, 0};
    complex_atoms(complexes)[2] = {1.5, -2.5};
    complex_atoms(complexes)[3] = {3, 4};
    Array* bools = shaped(BOOL, {2, 3}, 6);
    const uint8_t bits[6] = {1, 0, 7, 0, 0, 1};  // any non-zero byte shows as 1
    std::memcpy(bool_atoms(bools), bits, 6);
    struct Case {
        const char* what;
        Array* y;
        Rows shown;
    } cases[] = {
        {"boolean list", bools, {"1 0 1", "0 0 1"}},
        {"integer list", int_list({-5, 10, -100}), {"_5 10 _100"}},
        {"integer table", ints({2, 2}, {1, 200, 33, 4}), {" 1 200", "33   4"}},
        {"lowest integer", int_list({INT32_MIN}), {"_2147483648"}},
        {"integer scalar", ints({}, {42}), {"42"}},
        {"floats", floats({1, 2.5, -3}), {"1 2.5 _3"}},
        {"complex", complexes, {"0j1 2 1.5j_2.5 3j4"}},
        {"rank 3", ints({2, 2, 2}, {1, 22, 333, 4, 5, 6, 7, 8}), {"  1 22", "333  4", "      ", "  5  6", "  7  8"}},
    };
    for (Case& c : cases) {
        Array* t = format_default(c.y);
        // format_default keeps the plane axis, and rows_of would show no gap between planes.
        // to_table joins the planes into one table, which is where the expected row of six spaces
        // comes from.
        if (c.y->rank == 3) t = to_table(t);
        EXPECT_EQ(rows_of(t), c.shown) << c.what;
    }
    EXPECT_EQ(format_default(ints({}, {7}))->rank, 1);  // a scalar becomes a list
    // widths common to all planes: 333 in the first plane, 4444 in the second
    EXPECT_EQ(rows_of(format_default(ints({2, 1, 2}, {333, 1, 2, 4444}))),
              (Rows{"333    1", "  2 4444"}));
    EXPECT_FALSE(error_pending());
}

TEST_F(DisplayTest, EmptyArraysKeepTheirShapeAndBoxedOnesHaveNoRows) {
    struct Case {
        Array* y;
        std::vector<int32_t> shape;
    } cases[] = {
        {int_list({}), {0}},
        {shaped(FLOAT, {3, 0}, 0), {3, 0}},
        {shaped(INT, {0, 3}, 0), {0, 3}},
        {new_array(CHAR, 0, 1, nullptr), {0}},
        {shaped(BOXED, {0}, 0), {0, 0}},
        {shaped(BOXED, {2, 0, 3}, 0), {2, 0, 0}},
        {shaped(BOXED, {3, 0}, 0), {0, 0}},
    };
    // Unboxed types keep their exact shape. An empty boxed array gives at least rank 2, with both
    // the row and column axes 0 and the axes before them kept: 2 0 3 becomes 2 0 0, and a list of
    // 0 becomes 0 0.
    for (Case& c : cases) {
        Array* t = format_default(c.y);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->type, uint32_t(CHAR));
        EXPECT_EQ(shape_of_array(t), c.shape);
    }
}

TEST_F(DisplayTest, CharactersAreCopiedAndOtherTypesGiveNoText) {
    Array* y = text("a\tb ");
    Array* t = format_default(y);
    ASSERT_TRUE(t);
    // The text is its own display, but a separate array must come back, with the tab and the
    // trailing blank untouched.
    EXPECT_NE(t, y);
    EXPECT_EQ(rows_of(t), Rows{"a\tb "});
    // A null result without a pending error means that the type has no text, so callers can't take
    // null alone as a sign of an error.
    EXPECT_EQ(format_default(token_for('+')), nullptr);
    EXPECT_EQ(format_default(zu::mark), nullptr);
    EXPECT_FALSE(error_pending());  // and no error
}

// ---- printing ------------------------------------------------------------------------

std::string printed(Array* t) {
    // The output buffer accumulates, so it is emptied first to hold this table alone.
    output().clear();
    EXPECT_TRUE(print_table(t));
    return output();
}

TEST_F(DisplayTest, PrintTableWritesEmptyLinesBetweenPlanes) {
    // The planes are abc, def, ghi and jkl. One empty line separates neighbours, and a second is
    // added where the first axis steps, between def and ghi.
    Array* rank4 = shaped(CHAR, {2, 2, 1, 3}, 12);
    std::memcpy(char_atoms(rank4), "abcdefghijkl", 12);
    Array* rank3 = shaped(CHAR, {2, 2, 1}, 4);
    std::memcpy(char_atoms(rank3), "wxyz", 4);
    struct Case {
        const char* what;
        Array* t;
        const char* out;
    } cases[] = {
        {"rank 3: one empty line", rank3, "w\nx\n\ny\nz\n"},
        {"rank 4: one, then two between 3-cells", rank4, "abc\n\ndef\n\n\nghi\n\njkl\n"},
        {"empty list: one empty line", new_array(CHAR, 0, 1, nullptr), "\n"},
        {"3 by 0: three empty lines", shaped(CHAR, {3, 0}, 0), "\n\n\n"},
        {"0 by 3: nothing", shaped(CHAR, {0, 3}, 0), ""},
        {"2 0 3: nothing, not even the gaps", shaped(CHAR, {2, 0, 3}, 0), ""},
        {"scalar", scalar_char('q'), "q\n"},
    };
    for (Case& c : cases) EXPECT_EQ(printed(c.t), c.out) << c.what;
    // to_table lays out the same lines, the empty ones as blank rows
    EXPECT_EQ(rows_of(to_table(rank4)), (Rows{"abc", "   ", "def", "   ", "   ", "ghi", "   ", "jkl"}));
    // No rows means no gap rows either, but the width of 3 survives.
    EXPECT_EQ(shape_of_array(to_table(shaped(CHAR, {2, 0, 3}, 0))), (std::vector<int32_t>{0, 3}));
}

TEST_F(DisplayTest, PrintTableStopsAtABreak) {
    Array* t = shaped(CHAR, {3, 2}, 6);
    std::memcpy(char_atoms(t), "abcdef", 6);
    output().clear();
    // The break is already pending when printing starts, yet the first row is still written before
    // it takes effect. The rows cd and ef are dropped, and the count must return to 0 so that the
    // same break does not stop later work.
    break_count = 1;
    EXPECT_FALSE(print_table(t));
    EXPECT_EQ(break_count, 0);
    EXPECT_EQ(output(), "ab\nbreak\n");
}

// ---- boxed display -------------------------------------------------------------------

TEST_F(DisplayTest, BoxedArraysAreRuledTablesWithContentsTopLeft) {
    // The digits show which junction was chosen: 0 1 2 along the top, 3 4 5 along an inner rule
    // and 6 7 8 along the bottom.
    use_digit_box_chars();
    Array* matrix = ints({2, 2}, {1, 2, 3, 4});
    struct Case {
        const char* what;
        Array* y;
        Rows shown;
    } cases[] = {
        {"boxed scalar", box_scalar(int_list({1, 2, 3})), {"0-----2", "|1 2 3|", "6-----8"}},
        {"list: cells padded to the tallest",
         box_list({ints({}, {1}), text("abc"), matrix}),
         {"0-1---1---2", "|1|abc|1 2|", "| |   |3 4|", "6-7---7---8"}},
        {"table: widths over both rows",
         boxes({2, 2}, {text("a"), text("bcd"), int_list({12345}), text("e")}),
         {"0-----1---2", "|a    |bcd|", "3-----4---5", "|12345|e  |", "6-----7---8"}},
        {"box in a box", box_scalar(box_scalar(text("x"))), {"0---2", "|0-2|", "||x||", "|6-8|", "6---8"}},
        {"empty list content", box_scalar(new_array(CHAR, 0, 1, nullptr)), {"02", "||", "68"}},
        {"empty boxed content", box_scalar(shaped(BOXED, {0}, 0)), {"02", "68"}},
        {"rank 3 content stacked",
         box_scalar(ints({2, 1, 1}, {5, 6})),
         {"0-2", "|5|", "| |", "|6|", "6-8"}},
    };
    // An empty list still counts as one row of no width, so its box has a "||" row. An empty boxed
    // array is 0 by 0, so its box is only the two rules. Content of rank 3 is stacked with its
    // blank row inside the box.
    for (Case& c : cases) EXPECT_EQ(rows_of(format_default(c.y)), c.shown) << c.what;
    EXPECT_FALSE(error_pending());
}

TEST_F(DisplayTest, BoxedPlanesShareOneSizeAndPrintApart) {
    use_digit_box_chars();
    Array* y = boxes({2, 1, 1}, {text("a"), text("bcd")});
    Array* t = format_default(y);
    ASSERT_TRUE(t);
    // Both planes take the size of the larger content: width 3 plus two rules is 5, height 1 plus
    // two rules is 3. The plane axis of 2 stays in front.
    EXPECT_EQ(shape_of_array(t), (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(printed(t), "0---2\n|a  |\n6---8\n\n0---2\n|bcd|\n6---8\n");
}

TEST_F(DisplayTest, StandardBoxCharactersAreCodePage437) {
    // This test leaves the box characters alone, so it also depends on TearDown having undone the
    // digits set by other tests.
    Rows shown = rows_of(format_default(box_list({text("a"), text("b")})));
    // The literals are split because a hex escape takes every hex digit that follows: "\xB3a"
    // would be read as one escape, and likewise before b.
    EXPECT_EQ(shown, (Rows{"\xDA\xC4\xC2\xC4\xBF", "\xB3" "a\xB3" "b\xB3", "\xC0\xC4\xC1\xC4\xD9"}));
    Array* four = boxes({2, 2}, {text("a"), text("b"), text("c"), text("d")});
    // A 2 by 2 table with one-line cells has five rows, so index 2 is the rule between the two
    // rows of boxes.
    EXPECT_EQ(rows_of(format_default(four))[2], "\xC3\xC4\xC5\xC4\xB4");
}

TEST_F(DisplayTest, BoxfillShowsItsContents) {
    use_digit_box_chars();
    // The layout must be the same as for a boxed list with these contents.
    Array* y = boxed_to_boxfill(box_list({text("ab"), int_list({7})}));
    EXPECT_EQ(rows_of(format_default(y)), (Rows{"0--1-2", "|ab|7|", "6--7-8"}));
}

TEST_F(DisplayTest, DeepNestingIsLaidOutWithoutTheCppStack) {
    use_digit_box_chars();
    Array* y = text("z");
    const int depth = 3000;
    for (int i = 0; i < depth; ++i) y = box_scalar(y);
    Array* t = format_default(y);
    ASSERT_TRUE(t);
    // Each box adds one character on every side, so the single z grows to 2 * 3000 + 1 = 6001 rows
    // and columns.
    EXPECT_EQ(shape_of_array(t), (std::vector<int32_t>{2 * depth + 1, 2 * depth + 1}));
    // The z stays in the centre, at row 3000 and column 3000 of the flat atoms.
    EXPECT_EQ(char_atoms(t)[depth * (2 * depth + 1) + depth], 'z');
}

TEST_F(DisplayTest, AFailingContentAbandonsTheDisplay) {
    Array* y = box_list({text("a"), token_for('+')});  // a verb has no text
    // Taken after y is built, so a difference can come only from the display. The first content
    // has a text and the second fails, so work done for the first must be released too.
    Mark before = temp_mark();
    EXPECT_EQ(format_default(y), nullptr);
    EXPECT_EQ(temp_mark(), before);  // the display kept nothing it made
}

// ---- boxed representation ------------------------------------------------------------

Array* derived(uint8_t id, uint32_t type, Array* f, Array* g, Array* h = nullptr, int extra = 0) {
    // f, g and h are the operands; g and h may be null. The gerund tests pass extra as 1 to mark f
    // as a gerund.
    return make_function({.id = id, .type = type, .f = f, .g = g, .h = h, .extra = extra,
                          .mrank = 127, .lrank = 127, .rrank = 127});
}

// A boxed representation as nested text: a box is [..] around its items, joined by ';'.
std::string shape_text(Array* r) {
    // This function calls itself for each level of boxing, so it suits only shallow results. It
    // does not show shapes: a boxed scalar and a boxed list of one item read the same.
    if (!r) return "<null>";
    if (r->type == BOXED) {
        std::string s = "[";
        for (int32_t i = 0; i < r->atoms; ++i) s += (i ? ";" : "") + shape_text(box_atoms(r)[i]);
        return s + "]";
    }
    if (r->type == CHAR) return std::string(char_atoms(r), size_t(r->atoms));
    if (r->type == INT && r->atoms == 1) return std::to_string(int_atoms(r)[0]);
    // Other types, and integer arrays without exactly one atom, are not spelled out, so an
    // unexpected noun shows up as a mismatch.
    return "?";
}

TEST_F(DisplayTest, BoxedRepresentationMirrorsTheRecord) {
    Array* plus = token_for('+');
    // With one operand the result is the operand, then the adverb. With two, the conjunction
    // stands between them, as in [+;&;2]. Trains and the bident list only their parts.
    Array* sum = derived('/', VERB, plus, nullptr);
    Array* fork = derived(ID_FORK, VERB, sum, token_for('%'), token_for('#'));
    Array* name = derived(ID_NAMED, VERB, text("mean"), nullptr);
    // The second item pairs "/" with a boxed list of its operand "-". It must come out in the
    // order of a derived verb, operand first: [-;/].
    Array* gerund = box_list({text("+"), box_list({text("/"), box_list({text("-")})})});
    struct Case {
        const char* what;
        Array* v;
        const char* shown;
    } cases[] = {
        {"primitive", plus, "+"},
        {"adverb derived", sum, "[+;/]"},
        {"fork", fork, "[[+;/];%;#]"},
        {"hook", derived(ID_HOOK, VERB, token_for(','), token_for(0x89)), "[,;+:]"},
        {"bond with a noun", derived('&', VERB, plus, scalar_int(2)), "[+;&;2]"},
        {"bident", derived(ID_BIDENT, ADVERB, token_for('&'), scalar_int(2)), "[&;2]"},
        {"named reference", name, "mean"},
        {"reference to a primitive's id", derived(ID_NAMED, VERB, scalar_char('+'), nullptr), "+"},
        {"inside a train", derived(ID_HOOK, VERB, name, plus), "[mean;+]"},
        {"gerund operand", derived(0xA2, VERB, gerund, token_for(']'), nullptr, 1), "[[+;[-;/]];@.;]]"},
        {"noun", int_list({5}), "5"},
    };
    for (Case& c : cases) EXPECT_EQ(shape_text(boxed_rep(c.v)), c.shown) << c.what;
    // A bare primitive has no box of its own, so boxed_form adds one. A representation that is
    // already boxed gets no second frame.
    EXPECT_EQ(shape_text(boxed_form(plus)), "[+]");  // framed for display
    EXPECT_EQ(shape_text(boxed_form(sum)), "[+;/]");
    EXPECT_FALSE(error_pending());
}

TEST_F(DisplayTest, GerundOperandsAreRepresentedFromTheirAtomicRepresentations) {
    // The first box of each item says how to read the second: "0" holds a noun, "3" the three
    // parts of a fork, and "~" a name, itself wrapped as a "0" item. The labels do not appear in
    // the result: [5;[+;%;#];f].
    Array* noun_item = box_list({text("0"), int_list({5})});
    Array* fork_item = box_list({text("3"), box_list({text("+"), text("%"), text("#")})});
    Array* named_item = box_list({text("~"), box_list({box_list({text("0"), text("f")})})});
    Array* gerund = box_list({noun_item, fork_item, named_item});
    Array* v = derived(0xA2, VERB, gerund, int_list({0}), nullptr, 1);
    EXPECT_EQ(shape_text(boxed_rep(v)), "[[5;[+;%;#];f];@.;0]");
    // a gerund flag on an operand that is not boxed is not taken for a gerund
    EXPECT_EQ(shape_text(boxed_rep(derived(0x91, VERB, token_for('+'), int_list({2}), nullptr, 1))),
              "[+;^:;2]");
    // Checked before the malformed gerund below, which leaves an error pending on purpose.
    EXPECT_FALSE(error_pending());
    Array* bad = box_list({box_list({text("3"), box_list({text("+"), text("%")})})});
    EXPECT_EQ(boxed_rep(derived(0xA2, VERB, bad, int_list({0}), nullptr, 1)), nullptr);
    EXPECT_EQ(pending_error, LENGTH_ERROR);  // a fork of two parts
}

TEST_F(DisplayTest, DeeplyNestedVerbsAreRepresentedWithoutTheCppStack) {
    Array* v = token_for('+');
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) v = derived('/', VERB, v, nullptr);
    Array* r = boxed_rep(v);
    ASSERT_TRUE(r);
    int levels = 0;
    // Follows the first item, the operand, down to the unboxed "+", counting one level for each
    // adverb. A loop is used because shape_text would need 100000 nested calls here.
    for (; r->type == BOXED; r = box_atoms(r)[0]) ++levels;
    EXPECT_EQ(levels, depth);
}

TEST_F(DisplayTest, DisplayResultShowsVerbsFramedAndNounsPlain) {
    use_digit_box_chars();
    output().clear();
    Array* sum = derived('/', VERB, token_for('+'), nullptr);
    // The argument itself is returned, not the representation that was printed.
    EXPECT_EQ(display_result(sum), sum);
    EXPECT_EQ(output(), "0-1-2\n|+|/|\n6-7-8\n");
    output().clear();
    Array* y = int_list({1, 2});
    Mark before = temp_mark();
    EXPECT_EQ(display_result(y), y);
    EXPECT_EQ(output(), "1 2\n");
    EXPECT_EQ(temp_mark(), before);  // the display's temporaries are popped
}

TEST_F(DisplayTest, DisplayFormsChooseTheRepresentationsInOrder) {
    use_digit_box_chars();
    ASSERT_TRUE(init_display());
    // By default there is a single form, code 2, which gives the boxed representation seen in the
    // output below.
    ASSERT_EQ(display_settings.forms->atoms, 1);
    EXPECT_EQ(int_atoms(display_settings.forms)[0], 2);
    // Kept so that the last line can put it back, since the fixture does not restore the forms.
    Array* standard = display_settings.forms;
    Array* plus = token_for('+');
    // The forms are shown one after another and repeats are not merged, so 2 2 prints the same box
    // twice.
    display_settings.forms = int_list({2, 2});
    output().clear();
    EXPECT_EQ(display_result(plus), plus);
    EXPECT_EQ(output(), "0-2\n|+|\n6-8\n0-2\n|+|\n6-8\n");
    // every form 1 to 5 has its builder; a code outside them stops the display
    for (int code = 1; code <= 5; ++code) EXPECT_NE(representation_builders[code], nullptr) << code;
    // The bad code comes first. The output then holds only the error text, which shows that the
    // valid 2 after it was not tried.
    display_settings.forms = int_list({6, 2});
    output().clear();
    EXPECT_EQ(display_result(plus), nullptr);
    EXPECT_EQ(output(), "index error\n");
    display_settings.forms = standard;
}

}  // namespace
