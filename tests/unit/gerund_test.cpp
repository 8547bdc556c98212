// tests/unit/gerund_test.cpp: the atomic representation and its decoder called as builders
// (as insert, amend and the state files call them), outside any sentence.
#include "display/atomic_rep.h"
#include "display/display.h"
#include "fixture.h"
#include "words/words.h"

namespace {

class GerundTest : public zu_test::CoreFixture {};

// The sentence's value, kept until the test's mark is popped.
zu::Array* value_of_line(const char* text) {
    // Calls the stages directly and hands back the array itself, where run_line would give the
    // printed text. The line goes to tokenize along with its words.
    zu::Array* line = zu::c_string_noun(text);
    zu::Array* words = zu::form_words(line);
    return zu::parse(zu::tokenize(words, line));
}

TEST_F(GerundTest, NullInNullOutWithoutError) {
    EXPECT_EQ(zu::atomic_rep(nullptr), nullptr);
    EXPECT_EQ(zu::from_atomic_rep(nullptr), nullptr);
    EXPECT_EQ(zu::operand_from_atomic_rep(nullptr), nullptr);
    // The second argument is a valid noun, so the null gerund alone decides the result.
    EXPECT_EQ(zu::evoke_gerund(nullptr, zu::zero, nullptr), nullptr);
    EXPECT_FALSE(zu::error_pending());
}

TEST_F(GerundTest, OperandDecoderRefusesAdverbsAndConjunctions) {
    struct Case {
        const char* sentence;  // an atomic representation
        bool operand;
    } cases[] = {
        {"'/'", false}, {"'@'", false}, {"'5';<(<,'/'),<,'\\'", false},
        {"'+'", true},  {"'0';5", true}, {"'/';<<,'+'", true},
    };
    for (const Case& c : cases) {
        zu::clear_error();
        zu::Array* r = value_of_line(c.sentence);
        ASSERT_NE(r, nullptr) << c.sentence;
        // Every sentence must decode in the general decoder first. A null from the operand decoder
        // below is then due to the kind of result, not to a malformed representation.
        ASSERT_NE(zu::from_atomic_rep(r), nullptr) << c.sentence;
        zu::Array* e = zu::operand_from_atomic_rep(r);
        EXPECT_EQ(e != nullptr, c.operand) << c.sentence;
        // Accepted cases must leave no error pending, which is why the loop clears it on each
        // pass.
        EXPECT_EQ(zu::pending_error, c.operand ? 0 : zu::DOMAIN_ERROR) << c.sentence;
    }
}

TEST_F(GerundTest, ScalarGerundEvokedWithZeroIsItsVerb) {
    zu::Array* g = value_of_line("<'+/'");  // not a spelling: spelling error when built
    ASSERT_NE(g, nullptr);
    // The box itself is a good noun; its text is looked up when the gerund is evoked, so the error
    // appears here.
    EXPECT_EQ(zu::evoke_gerund(g, zu::zero, nullptr), nullptr);
    EXPECT_EQ(zu::pending_error, zu::SPELLING_ERROR);
    zu::clear_error();
    zu::Array* v = zu::evoke_gerund(value_of_line("<'/';<<,'+'"), zu::zero, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, zu::VERB);
    // The id is that of the outer primitive, the / that made the verb, not of the + it was applied
    // to.
    EXPECT_EQ(zu::id_of(v), '/');
}

TEST_F(GerundTest, DisplayFormOneIsInstalled) {
    // Stops the test before the call through this slot, which would crash on a null pointer.
    ASSERT_NE(zu::representation_builders[1], nullptr);
    zu::Array* r = zu::representation_builders[1](zu::token_for('+'), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, zu::BOXED);
    // Even a lone primitive comes back boxed, as a scalar.
    EXPECT_EQ(r->rank, 0);
}

}  // namespace
