// tests/unit/words_test.cpp: word formation, the token queue, spelling of primitive ids,
// names, and numeric constants with their types and exact values.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>
#include "fixture.h"
#include "words/words.h"

namespace {

using namespace zu;
using zu_test::output;

class WordsTest : public zu_test::CoreFixture {};

// The length is passed along with the bytes, so a line holding a zero byte, like the "\0\xff+"
// case below, arrives whole rather than ending at it.
Array* line_of(const std::string& text) { return string_noun(int64_t(text.size()), text.data()); }

// The words of a line as texts, and whether the line ends in a comment.
struct Cut {
    std::vector<std::string> words;
    bool comment;
};

// Turns the integer list from form_words back into texts. Atom 0 is the word count, negated when
// the last word is a comment, and a start and a length follow for each word. "a NB.x" gives _2 0 1
// 2 4: two words, "a" at 0 and "NB.x" at 2. A failed line returns the same empty Cut as a blank
// one, so callers must look at the error state to tell them apart.
Cut cut(const std::string& text) {
    Cut c{{}, false};
    Array* w = form_words(line_of(text));
    if (!w) return c;
    EXPECT_EQ(w->type, INT);
    EXPECT_EQ(w->rank, 1);
    int32_t count = int_atoms(w)[0];
    c.comment = count < 0;
    int32_t n = count < 0 ? -count : count;
    EXPECT_EQ(w->atoms, 1 + 2 * n);
    for (int32_t k = 0; k < n; ++k)
        c.words.emplace_back(text.substr(size_t(int_atoms(w)[1 + 2 * k]), size_t(int_atoms(w)[2 + 2 * k])));
    return c;
}

// The token queue of a line (null after an error).
Array* queue_of(const std::string& text) {
    Array* line = line_of(text);
    // The line goes in a second time because the word list holds only positions into it, not the
    // characters themselves.
    return tokenize(form_words(line), line);
}

// The single token of a one-word line.
Array* token_of(const std::string& text) {
    Array* q = queue_of(text);
    if (!q) return nullptr;
    // One token makes six atoms: the leading mark, the token at index 1 and four closing marks.
    EXPECT_EQ(q->atoms, 6) << text;
    return box_atoms(q)[1];
}

std::string text_of(Array* a) { return std::string(char_atoms(a), size_t(a->atoms)); }

// ---- word formation ------------------------------------------------------------------

TEST_F(WordsTest, FormsWordsByTheStateTable) {
    // The cases sit where one word ends and the next begins. Neighbouring numerals join into one
    // word, blanks between them included, but a numeral with a colon stands alone: "1 2 3: 4" cuts
    // into "1 2", "3:" and "4". NB. opens a comment only as a complete word, so "NB.." and "NB"
    // are ordinary words.
    const struct {
        std::string line;
        std::vector<std::string> words;
        bool comment;
    } cases[] = {
        {"1 2 3+4 5", {"1 2 3", "+", "4 5"}, false},
        {"1 2 3: 4", {"1 2", "3:", "4"}, false},
        {"x=.5 NB. comment", {"x", "=.", "5", "NB. comment"}, true},
        {"NB.", {"NB."}, true},
        {"a NB.x", {"a", "NB.x"}, true},
        {"NB", {"NB"}, false},
        {"NBx NB..", {"NBx", "NB.."}, false},
        {"'it''s' 'a'''", {"'it''s'", "'a'''"}, false},
        {"1 2'a'3", {"1 2", "'a'", "3"}, false},
        {"+.: a. AT1. x.y", {"+.:", "a.", "AT1.", "x.", "y"}, false},
        {"0: 1 _: _ 2", {"0:", "1", "_:", "_ 2"}, false},
        {"\t1\t2.5e_3  _ ", {"1\t2.5e_3  _"}, false},
        {"+/i.", {"+", "/", "i."}, false},
        {"", {}, false},
        {"   ", {}, false},
        {std::string("\0\xff+", 3), {std::string(1, '\0'), "\xff", "+"}, false},
    };
    for (const auto& c : cases) {
        Cut got = cut(c.line);
        // Blank lines expect no words, which is also what cut returns on failure; this check
        // separates the two.
        EXPECT_FALSE(error_pending()) << c.line;
        EXPECT_EQ(got.words, c.words) << c.line;
        EXPECT_EQ(got.comment, c.comment) << c.line;
    }
}

TEST_F(WordsTest, LineEndingInsideAStringIsAnOpenQuote) {
    // In the second line the doubled quote stands for a quote inside the string, so nothing closes
    // it.
    for (const char* line : {"'abc", "1 2 'it''", "'"}) {
        // Only the error is cleared here, not the output, so the messages of the three lines pile
        // up for the single comparison after the loop.
        clear_error();
        EXPECT_EQ(form_words(line_of(line)), nullptr) << line;
        EXPECT_EQ(pending_error, OPEN_QUOTE) << line;
    }
    EXPECT_EQ(output(), "open quote\nopen quote\nopen quote\n");
}

// ---- tokens -------------------------------------------------------------------------

TEST_F(WordsTest, QueueIsMarkTokensAndFourMarks) {
    Array* q = queue_of("x=.5 NB. five");
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->type, BOXED);
    // Three tokens and five marks: the comment takes part in the word list but yields no token.
    ASSERT_EQ(q->atoms, 3 + 5);
    Array** t = box_atoms(q);
    EXPECT_EQ(t[0], zu::mark);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(t[k], zu::mark);
    EXPECT_EQ(t[1]->type, NAME);
    EXPECT_EQ(text_of(t[1]), "x");
    EXPECT_EQ(t[2]->type, ASSIGN);
    EXPECT_EQ(t[3]->type, INT);
    EXPECT_EQ(int_atoms(t[3])[0], 5);

    // A line without tokens still gets its full frame of marks, so the queue is never shorter than
    // five here.
    Array* none = queue_of("NB. nothing");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->atoms, 5);
}

TEST_F(WordsTest, TokensOfPrimitivesNamesAndCharacters) {
    Array* q = queue_of("+ +");
    ASSERT_NE(q, nullptr);
    Array* a = box_atoms(q)[1];
    Array* b = box_atoms(q)[2];
    ASSERT_EQ(a->type, VERB);
    // Each occurrence of a primitive is an array of its own, though both lead to the same dyad
    // function.
    EXPECT_NE(a, b);
    EXPECT_EQ(function_of(a)->dyad, function_of(b)->dyad);
    EXPECT_EQ(id_of(b), 0x2B);

    // Compared by address: the token is the shared alphabet noun itself, not an equal copy.
    EXPECT_EQ(token_of("a."), alphabet);
    Array* at = token_of("AT1.");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->type, CONJUNCTION);
    EXPECT_EQ(id_of(at), 0xA2);
    Array* zero_colon = token_of("0:");
    ASSERT_NE(zero_colon, nullptr);
    EXPECT_EQ(id_of(zero_colon), 0xE0);

    Array* x = token_of("x.");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type, NAME);
    // The argument names x. and y. are held as a single byte, their primitive id (0xCE for x.), in
    // a scalar. The names in the loop below are lists, even where short, so rank tells the two
    // kinds apart.
    EXPECT_EQ(x->rank, 0);
    EXPECT_EQ(uint8_t(char_atoms(x)[0]), 0xCE);
    for (const char* name : {"abc", "abc:", "a:", "NB", "a_1"}) {
        Array* n = token_of(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->type, NAME) << name;
        EXPECT_EQ(n->rank, 1) << name;
        EXPECT_EQ(text_of(n), name);
    }

    // A string of exactly one character becomes a scalar, any other length a list. The count is
    // taken after doubled quotes are merged: '''' is an outer pair around one doubled quote, hence
    // one character and rank 0, while '' is an empty list.
    const struct {
        const char* word;
        int rank;
        const char* text;
    } strings[] = {{"'a'", 0, "a"}, {"''", 1, ""}, {"'it''s'", 1, "it's"}, {"''''", 0, "'"}, {"'ab'", 1, "ab"}};
    for (const auto& s : strings) {
        Array* c = token_of(s.word);
        ASSERT_NE(c, nullptr) << s.word;
        EXPECT_EQ(c->type, CHAR) << s.word;
        EXPECT_EQ(c->rank, s.rank) << s.word;
        EXPECT_EQ(text_of(c), s.text);
    }
    EXPECT_FALSE(error_pending());
}

TEST_F(WordsTest, WordsThatMakeNoTokenGiveTheirErrors) {
    // The first two errors follow the result of spell: ?. spells to 1 and is a domain error, while
    // ab. and N. spell to 0 and are spelling errors. Words starting with a letter and ending in a
    // colon are judged as names instead, so a:: is an ill-formed name.
    const struct {
        std::string line;
        int error;
    } cases[] = {
        {"?.", DOMAIN_ERROR},          {"1 + ?.", DOMAIN_ERROR},      {"\x01", DOMAIN_ERROR},
        {std::string(1, '\0'), DOMAIN_ERROR},
        {"ab.", SPELLING_ERROR},       {"+.:", SPELLING_ERROR},       {"\xe9t\xe9", SPELLING_ERROR},
        {"N.", SPELLING_ERROR},        {"ATx.", SPELLING_ERROR},      {"12:", SPELLING_ERROR},
        {"a::", ILL_FORMED_NAME},      {"a.:", ILL_FORMED_NAME},      {"1e", ILL_FORMED_NUMBER},
    };
    for (const auto& c : cases) {
        clear_error();
        EXPECT_EQ(queue_of(c.line), nullptr) << c.line;
        EXPECT_EQ(pending_error, c.error) << c.line;
    }
}

// ---- spelling ---------------------------------------------------------------------------

TEST_F(WordsTest, SpellGivesTheIdOfEachForm) {
    // Besides real ids the table expects two special results: 1 for forms such as ?. and x:, and 0
    // for texts that are no spelling at all, the empty one included.
    const struct {
        const char* word;
        int id;
    } cases[] = {
        {"+", 0x2B},    {"=.", 0x80},   {"=:", 0x81},   {"_:", 0x87},  {"_.", 1},     {"!:", 0xB7},
        {"a.", 0xC0},   {"y.", 0xCF},   {"0:", 0xE0},   {"9:", 0xE9},  {"?.", 1},     {"?:", 1},
        {"x:", 1},      {"1.", 1},      {"AT.", 0x40},  {"AT1.", 0xA2}, {"AT2.", 0xA3}, {"NO1.", 0xA0},
        {"TI.", 0x7E},  {"GR2.", 0xB1}, {"ATx.", 0},    {"ab.", 0},    {"+.:", 0},    {"+x", 0},
        {"N.", 0},      {"AT:", 0},     {"ATAT.", 0},   {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(spell(int64_t(std::strlen(c.word)), c.word), c.id) << c.word;
}

TEST_F(WordsTest, SpellingOfEveryIdRoundTrips) {
    // Going from id to text and back also proves that no two of these rows with different ids
    // share a spelling, since spell could return only one of them.
    for (int r = 1; r < PRIMITIVE_ROW_COUNT; ++r) {
        const PrimitiveRow& row = primitive_rows[r];
        Array* s = spelling_of(row.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, CHAR);
        EXPECT_EQ(s->rank, 1);
        EXPECT_EQ(text_of(s), row.spelling) << int(row.id);
        EXPECT_EQ(spell(s->atoms, char_atoms(s)), row.id) << row.spelling;
    }
    for (int d = 0; d < 10; ++d) EXPECT_EQ(text_of(spelling_of(uint8_t(0xE0 + d))), std::string(1, char('0' + d)) + ":");
    // These ids show a bare digit, without the colon of the row above: 0xEA is "2" and 0xEE is
    // "6".
    for (int k = 0; k < 5; ++k) EXPECT_EQ(text_of(spelling_of(uint8_t(0xEA + k))), std::string(1, char('2' + k)));
    EXPECT_EQ(text_of(spelling_of(0xB0)), "`.");
    for (int id : {0x86, 0xD0, 0xDF, 0xEF, 0xFF}) EXPECT_EQ(text_of(spelling_of(uint8_t(id))), "??") << id;
}

TEST_F(WordsTest, ValidNames) {
    // A colon may appear once, at the end. The high bytes are names only when alone, so "\xce"
    // passes and "\xce\xce" fails. The last case has an explicit length to keep its zero byte
    // inside the name.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"a", true},      {"abc", true},   {"a_1", true},  {"Z9:", true},  {"a:", true},
        {"\xce", true},   {"\xcf", true},  {"\x92", true}, {"", false},    {"1a", false},
        {"_a", false},    {"a:b", false},  {"a::", false}, {"a.", false},  {":", false},
        {"\xce\xce", false}, {"a\xe9", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_name(int64_t(c.name.size()), c.name.data()), c.valid) << c.name;
}

// ---- numbers ----------------------------------------------------------------------------

const double pi = std::numbers::pi;
const double inf = positive_infinity;

// Skips word formation, so blanks in the text separate the numerals of one constant.
Array* number(const std::string& text) { return number_constant(int64_t(text.size()), text.data()); }

// Widens an atom to complex so that one list of expected values serves all four types. Whatever is
// not BOOL, INT or FLOAT is read as complex, so the array must be numeric.
Complex atom_as_complex(Array* a, int32_t i) {
    switch (a->type) {
    case BOOL: return {double(bool_atoms(a)[i]), 0};
    case INT: return {double(int_atoms(a)[i]), 0};
    case FLOAT: return {float_atoms(a)[i], 0};
    default: return complex_atoms(a)[i];
    }
}

// Equal as doubles, NaN equal to NaN.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// One type serves the whole constant, the first of BOOL, INT, FLOAT and COMPLEX that fits all its
// atoms: 2147483648 is one past the INT range and becomes FLOAT. The exception is a negated zero,
// where "_0" gives INT although its value would fit BOOL.
TEST_F(WordsTest, NumberConstantsTakeTheSmallestExactType) {
    // With a base, digits are summed by Horner's rule and may exceed the base: 16bbb is 11*16+11 =
    // 187, 0b12 is 1*0+2 = 2, and _2b11 is _2+1 = _1. Angles in degrees must be exact at quarter
    // turns: a sine of pi computed in doubles is not zero and would make 1ad180 COMPLEX instead of
    // INT.
    const struct {
        const char* text;
        uint32_t type;
        std::vector<Complex> values;  // one value: a scalar
    } cases[] = {
        {"1 0 1", BOOL, {{1, 0}, {0, 0}, {1, 0}}},
        {"1 2", INT, {{1, 0}, {2, 0}}},
        {"1 2.5 _3", FLOAT, {{1, 0}, {2.5, 0}, {-3, 0}}},
        {"0", BOOL, {{0, 0}}},
        {"_0", INT, {{0, 0}}},
        {"1 _0j0", INT, {{1, 0}, {0, 0}}},
        {"1.", BOOL, {{1, 0}}},
        {"1j0", BOOL, {{1, 0}}},
        {"3j4", COMPLEX, {{3, 4}}},
        {"1j_2.5", COMPLEX, {{1, -2.5}}},
        {"1 2j3", COMPLEX, {{1, 0}, {2, 3}}},
        {"2147483647", INT, {{2147483647, 0}}},
        {"_2147483648", INT, {{-2147483648.0, 0}}},
        {"2147483648", FLOAT, {{2147483648.0, 0}}},
        {"1e10 1e_7", FLOAT, {{1e10, 0}, {1e-7, 0}}},
        {"_", FLOAT, {{inf, 0}}},
        {"__", FLOAT, {{-inf, 0}}},
        {"_.", FLOAT, {{quiet_nan, 0}}},
        {"_5", INT, {{-5, 0}}},
        {"1r3", FLOAT, {{1.0 / 3, 0}}},
        {"1r0 _1r0", FLOAT, {{inf, 0}, {-inf, 0}}},
        {"0r0", BOOL, {{0, 0}}},
        {"3r_4", FLOAT, {{-0.75, 0}}},
        {"16bff", INT, {{255, 0}}},
        {"2b101 2b_101", INT, {{5, 0}, {-5, 0}}},
        {"10b1.5", FLOAT, {{1.5, 0}}},
        {"2b3", INT, {{3, 0}}},
        {"16bbb", INT, {{187, 0}}},
        {"0b12", INT, {{2, 0}}},
        {"0b1.1", FLOAT, {{inf, 0}}},
        {"_2b11", INT, {{-1, 0}}},
        {"1j1b11", COMPLEX, {{2, 1}}},
        {"2p1", FLOAT, {{2 * pi, 0}}},
        {"1p_1", FLOAT, {{std::pow(pi, -1.0), 0}}},
        {"1x1", FLOAT, {{std::exp(1.0), 0}}},
        {"1 2x1", FLOAT, {{1, 0}, {2 * std::exp(1.0), 0}}},
        {"2ad90", COMPLEX, {{0, 2}}},
        {"1ad180", INT, {{-1, 0}}},
        {"3ad270", COMPLEX, {{0, -3}}},
        {"1ad_90", COMPLEX, {{0, -1}}},
        {"1ad720", BOOL, {{1, 0}}},
        {"1ar0", BOOL, {{1, 0}}},
        {"_j0 1", FLOAT, {{inf, 0}, {1, 0}}},
    };
    for (const auto& c : cases) {
        Array* a = number(c.text);
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_EQ(a->type, c.type) << c.text;
        EXPECT_EQ(a->rank, c.values.size() == 1 ? 0 : 1) << c.text;
        ASSERT_EQ(a->atoms, int32_t(c.values.size())) << c.text;
        for (int32_t i = 0; i < a->atoms; ++i) {
            Complex z = atom_as_complex(a, i);
            // The comparison has no tolerance, so 1r3 must be the very double of 1.0 / 3. It does
            // not see the sign of a zero, because -0 equals 0.
            EXPECT_TRUE(same(z.re, c.values[size_t(i)].re) && same(z.im, c.values[size_t(i)].im))
                << c.text << " atom " << i << ": " << z.re << "j" << z.im;
        }
    }
    EXPECT_FALSE(error_pending());
}

TEST_F(WordsTest, MalformedNumbersAreIllFormed) {
    // Several texts, such as 1E5 and 0x1p3, are numbers to C's strtod but not here, so conversion
    // alone cannot decide validity. One bad numeral spoils the whole constant, as in "1 2 3x".
    for (const char* text : {"5_", "1e", "1e_", "1r", "1r_", "1r2r3", "2b", "2b.", "16bFF", "2b1.1.1", "2b1_1",
                             "_1ad90", "1aq90", "1a", "1ad", "1j", "1j2j3", "1..2", "_inf", "_nan", "1e5e5",
                             "__5", "1 2 3x", "1p", "1x2p3", "0x1p3", "1E5", "1 2 3a"}) {
        clear_error();
        // Emptied on each pass so that the check below sees exactly one message per text.
        output().clear();
        EXPECT_EQ(number(text), nullptr) << text;
        EXPECT_EQ(pending_error, ILL_FORMED_NUMBER) << text;
        EXPECT_EQ(output(), "ill-formed number\n") << text;
    }
}

// ---- ;: -----------------------------------------------------------------------------

TEST_F(WordsTest, WordListBoxesEveryWordWithTheComment) {
    Array* r = word_list(line_of("x=.5 NB. c"), nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->type, BOXED);
    ASSERT_EQ(r->atoms, 4);
    const char* expected[] = {"x", "=.", "5", "NB. c"};
    for (int k = 0; k < 4; ++k) {
        Array* w = box_atoms(r)[k];
        EXPECT_EQ(w->type, CHAR);
        // Words stay plain text and are lists even at one character, unlike the scalar tokens made
        // from one-character strings.
        EXPECT_EQ(w->rank, 1);
        EXPECT_EQ(text_of(w), expected[k]);
    }
    // A scalar character is accepted as a line of one character.
    Array* one_char = word_list(scalar_char('+'), nullptr);
    ASSERT_NE(one_char, nullptr);
    EXPECT_EQ(one_char->atoms, 1);
    Array* none = word_list(empty, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->type, BOXED);
    EXPECT_EQ(none->atoms, 0);

    EXPECT_EQ(word_list(scalar_int(3), nullptr), nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
    // Drops the domain error so that the next check reads the error of its own call.
    clear_error();
    EXPECT_EQ(word_list(line_of("'a"), nullptr), nullptr);
    EXPECT_EQ(pending_error, OPEN_QUOTE);
}

}  // namespace
