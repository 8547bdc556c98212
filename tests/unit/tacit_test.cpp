// tests/unit/tacit_test.cpp: the tacit translator called directly: translated verbs,
// adverbs and conjunctions behave like the explicit definitions of their texts, the kinds
// of the results, the merging of gerund ties, the errors, and the local table and the
// TempStack left as they were.
#include <cstdint>
#include <cstring>
#include <string>
#include "fixture.h"
#include "operators/tacit.h"

namespace zu {
extern int64_t temp_chunk_bytes;
}

namespace {

using namespace zu;

class TacitTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        call_context.local_symbols = nullptr;
    }
    void TearDown() override {
        EXPECT_EQ(call_context.local_symbols, nullptr);
        CoreFixture::TearDown();
    }
};

Array* text(const char* t) { return string_noun(int64_t(std::strlen(t)), t); }

// Gives the entity a global name so that sentences can use it.
void define(const char* name, Array* v) {
    ASSERT_NE(v, nullptr);
    Array* n = new_array(NAME, int64_t(std::strlen(name)), 1, nullptr);
    ASSERT_NE(n, nullptr);
    std::memcpy(atoms_of(n), name, std::strlen(name));
    ASSERT_NE(assign(n, v, global_symbols), nullptr);
}

// Each text, translated and named t, gives in the sentence what the line shows.
TEST_F(TacitTest, TranslationsBehaveLikeTheirTexts) {
    struct Case {
        const char* body;
        int request;
        const char* sentence;
        const char* shown;
    } cases[] = {
        {"+/ y. % # y.", 11, "t 1 2 3", "2\n"},
        {"x. + y.", 11, "3 t 4", "7\n"},
        {"x. - 2 * y.", 20, "10 t 1 2", "8 6\n"},
        {"(# y.) $ x.", 11, "'ab' t 1 2 3", "aba\n"},
        {"2 * 3", 11, "t 'anything'", "6\n"},
        {"(y. + 1) * y. - 1", 11, "t 3", "8\n"},
        {"n * n =. # y.", 11, "t 1 2 3", "9\n"},
        {"x. + y.", 12, "(- t *) 4", "_3\n"},
        {"x. @ y.", 22, "(- t +:) 3", "_6\n"},
        {"x. /", 21, "+ t 1 2 3", "6\n"},
        {"x. @ x.", 21, "(*: t) 3", "81\n"},
        {"+/ % x.", 21, "(# t) 1 2 3 4", "2.5\n"},
        {"x. y.", 22, "(+ t -) 5", "0\n"},
        {"1 2 3", 22, "+ t -", "1 2 3\n"},
        {"x. / 1 2 3", 12, "- t", "2\n"},
        {"(x.&+) y.", 11, "2 t 3", "5\n"},
    };
    for (const Case& c : cases) {
        Mark m = temp_mark();
        Array* v = tacit_definition(text(c.body), c.request);
        define("t", v);
        EXPECT_EQ(zu_test::run_line(c.sentence), c.shown) << c.body << " : " << c.request;
        pop_to(m);
    }
}

TEST_F(TacitTest, KindsOfResults) {
    struct Case {
        const char* body;
        int request;
        uint32_t type;
        uint8_t id;
    } cases[] = {
        {"x. + y.", 11, VERB, ID_FORK},
        {"+/ y.", 11, VERB, '@'},
        {"5", 11, VERB, ID_RANK},
        {"x. /", 21, ADVERB, '/'},
        {"x. @ y.", 22, CONJUNCTION, '@'},
        {"x. + y.", 12, CONJUNCTION, ID_TRAIN2},  // y. occurs: a conjunction
        {"x. + x.", 12, ADVERB, ID_TRAIN2},
        {"5", 21, ADVERB, ID_BIDENT},
        {"5", 22, CONJUNCTION, ID_TRAIN2},
        {"(x.&+) y.", 11, VERB, 0x3A},     // no tacit form: explicit
        {"x. / 1 2 3", 21, ADVERB, 0x3A},  // a noun from the operand: explicit
    };
    for (const Case& c : cases) {
        Mark m = temp_mark();
        Array* v = tacit_definition(text(c.body), c.request);
        ASSERT_NE(v, nullptr) << c.body;
        EXPECT_EQ(v->type, c.type) << c.body << " : " << c.request;
        EXPECT_EQ(id_of(v), c.id) << c.body << " : " << c.request;
        pop_to(m);
    }
}

TEST_F(TacitTest, Errors) {
    struct Case {
        Array* m;
        int request;
        int error;
    } cases[] = {
        {scalar_int(1), 11, DOMAIN_ERROR},
        {token_for('+'), 21, DOMAIN_ERROR},
        {reshape(int_pair(2, 2), text("abcd"), nullptr), 11, RANK_ERROR},
        {text("'ab"), 11, OPEN_QUOTE},
        {text("+"), 11, SYNTAX_ERROR},
        {text("/"), 22, SYNTAX_ERROR},
        {text("1 % 'a'"), 11, DOMAIN_ERROR},
        {text("y."), 13, DOMAIN_ERROR},
    };
    for (const Case& c : cases) {
        clear_error();
        EXPECT_EQ(tacit_definition(c.m, c.request), nullptr);
        EXPECT_EQ(pending_error, c.error) << c.request;
        EXPECT_EQ(call_context.local_symbols, nullptr);
    }
    clear_error();
}

// (` n) \ followed by (m2 `) \ becomes one train when the gerund u`n has an odd number of
// items, and stays a train of a train otherwise, where one train would group differently.
TEST_F(TacitTest, GerundTiesMergeOnlyWhenTheTrainIsTheSame) {
    // The bidents are built by sentences: (` n), (m2 `) and the trains around them.
    define("n2", tie(token_for('-'), token_for('*'), nullptr));
    zu_test::run_line("tail2 =: (` n2) \\");
    zu_test::run_line("tail1 =: (` (1 {. n2)) \\");
    zu_test::run_line("front =: (% `) \\");
    zu_test::run_line("left2 =: (n2 `) \\");
    Array* tail2 = value_of(name_of_value(text("tail2")));
    Array* tail1 = value_of(name_of_value(text("tail1")));
    Array* front = value_of(name_of_value(text("front")));
    Array* left2 = value_of(name_of_value(text("left2")));
    ASSERT_TRUE(tail2 && tail1 && front && left2);

    // u`-`* is three verbs: the one train of %`u`-`* is the hook % (u - *), as nested
    Array* merged = combine(tail2, front);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(id_of(merged), ID_TRAIN3);
    EXPECT_EQ(id_of(function_of(merged)->f), ID_BIDENT);  // (` n2) (% `) \, one train
    define("e", merged);
    EXPECT_EQ(zu_test::run_line("(+ e) 5"), "1.25\n");
    // -`*`u (the tie given its left operand) merges the same way: % (- * u)
    Array* merged_left = combine(left2, front);
    ASSERT_NE(merged_left, nullptr);
    EXPECT_EQ(id_of(merged_left), ID_TRAIN2);  // the train of ((% ` n2) `) and \ itself
    define("e", merged_left);
    EXPECT_EQ(zu_test::run_line("(+ e) 5"), "_0.2\n");
    // u`- is a hook: % (u -) is not the fork % u -
    Array* nested = combine(tail1, front);
    ASSERT_NE(nested, nullptr);
    define("e", nested);
    EXPECT_EQ(zu_test::run_line("(+ e) 5"), zu_test::run_line("(% (+ -)) 5"));
    EXPECT_EQ(zu_test::run_line("(% (+ -)) 5"), "_\n");
}

TEST_F(TacitTest, MarkersAndCombineRules) {
    Array* a = operand_marker();
    Array* slash = token_for('/');
    // [: followed by an adverb is the adverb; an adverb followed by [: is itself
    EXPECT_EQ(combine(a, slash), slash);
    EXPECT_EQ(combine(slash, a), slash);
    // the markers of a conjunction on both sides of it: the conjunction itself
    Array* at = token_for('@');
    EXPECT_EQ(combine3(token_for(0xA8), at, token_for(0xAA), true), at);
    // the adverb's marker passes its operand on
    Array* plus = token_for('+');
    EXPECT_EQ(apply_adverb(plus, a), plus);
    // the primitive [: is no marker: it stays in the train
    Array* typed = token_for(0xA9);
    Array* t = combine(typed, slash);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(id_of(t), ID_TRAIN2);
}

// Nothing of a translation stays behind once its result is dropped, whether it succeeds,
// falls back to the explicit definition or fails; and a running definition's table is
// current again afterwards.
TEST_F(TacitTest, LeavesNothingBehind) {
    const char* bodies[] = {"+/ y. % # y.", "(x.&+) y.", "1 % 'a'", "a =. y. + b =. 2"};
    Array* outer = new_symbol_table(LOCAL_SLOTS);
    ASSERT_NE(outer, nullptr);
    Mark m = temp_mark();
    int64_t before = memory_stats.in_use - temp_chunk_bytes;
    for (const char* body : bodies) {
        call_context.local_symbols = outer;
        Array* v = tacit_definition(text(body), 11);
        EXPECT_EQ(call_context.local_symbols, outer) << body;
        if (v) {
            Array* r = apply_dyad(int_range(3, 1, 1), int_range(3, 1, 1), v);
            EXPECT_NE(r, nullptr) << body;
        }
        clear_error();
        pop_to(m);
        EXPECT_EQ(memory_stats.in_use - temp_chunk_bytes, before) << body;
    }
    call_context.local_symbols = nullptr;
    release_deep(outer);
}

}  // namespace
