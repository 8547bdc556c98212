// tests/unit/explicit_test.cpp: the record m : n makes (texts kept as character tables,
// compiled lines and label tables), the local table restored and everything released after
// runs that succeed and fail, and a body that makes more locals than its table holds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "fixture.h"

namespace zu {
extern int64_t temp_chunk_bytes;
}

namespace {

using namespace zu;

class ExplicitTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        call_context.local_symbols = nullptr;
        // Taken after the base SetUp, so the constants made once per process are already in the
        // baseline. The chunk bytes are left out of the count: a test that makes the temporary
        // stack grow is not taken for one that loses an array.
        array_bytes = memory_stats.in_use - temp_chunk_bytes;
    }
    void TearDown() override {
        // SetUp made this null, so each run in the test, failed ones too, must have put back the
        // table it found.
        EXPECT_EQ(call_context.local_symbols, nullptr);
        // The base class pops the test's temporaries here. The byte count below has to come after
        // it, or arrays still waiting on the stack would count as left behind.
        CoreFixture::TearDown();
        EXPECT_EQ(memory_stats.in_use - temp_chunk_bytes, array_bytes) << "arrays left behind";
    }
    int64_t array_bytes = 0;
};

// A boxed list of character lines.
Array* lines(const std::vector<std::string>& texts) {
    Array* r = new_array(BOXED, int64_t(texts.size()), 1, nullptr);
    // A failed allocation skips the loop, and the null goes back to the caller.
    for (size_t i = 0; r && i < texts.size(); ++i)
        box_atoms(r)[i] = string_noun(int64_t(texts[i].size()), texts[i].data());
    return r;
}

Array* empty_text() { return string_noun(0, ""); }

std::string row_of(Array* table, int i) {
    // Rows lie end to end without terminators: at width 10, row 2 starts at atom 20. The padding
    // blanks stay in the result.
    int w = table->shape[1];
    return std::string(char_atoms(table) + i * w, size_t(w));
}

TEST_F(ExplicitTest, BoxedBodyKeepsPaddedTableAndLabels) {
    Array* v = explicit_conjunction(lines({"a =. y.", "top) a * 2", "a"}), empty_text(), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, VERB);
    FunctionRecord* r = function_of(v);
    EXPECT_EQ(r->id, 0x3A);
    EXPECT_EQ(r->mrank, UNBOUNDED);
    ASSERT_EQ(r->f->type, CHAR);
    ASSERT_EQ(r->f->rank, 2);
    EXPECT_EQ(r->f->shape[0], 3);
    // The longest line, "top) a * 2", has 10 characters and sets the width; the two shorter ones
    // are filled with blanks.
    EXPECT_EQ(r->f->shape[1], 10);
    EXPECT_EQ(row_of(r->f, 2), "a         ");
    Array** body = box_atoms(r->h);
    ASSERT_EQ(r->h->atoms, 6);
    EXPECT_EQ(body[0]->atoms, 3);  // monad lines
    EXPECT_EQ(body[2]->atoms, 0);  // no dyad
    EXPECT_EQ(body[4]->type, INT);  // the block the monad's compiled code goes in
    EXPECT_EQ(body[5]->atoms, 0);   // none for the dyad
    Array* labels = body[1];
    ASSERT_EQ(labels->rank, 2);
    // One row for each label, holding its name and its line counted from 0: top stands on the
    // second line, hence 1.
    EXPECT_EQ(labels->shape[0], 1);
    EXPECT_EQ(labels->shape[1], 2);
    Array* label = box_atoms(labels)[0];
    EXPECT_EQ(label->type, NAME);
    EXPECT_EQ(std::string(char_atoms(label), size_t(label->atoms)), "top");
    EXPECT_EQ(int_atoms(box_atoms(labels)[1])[0], 1);
    // The labelled line runs as the sentence after the parenthesis: mark a * 2 and four marks.
    Array* queue = box_atoms(body[0])[1];
    // One leading mark, the three words a * 2 and four closing marks make 8; the label and its
    // parenthesis are not among them.
    ASSERT_EQ(queue->atoms, 8);
    EXPECT_EQ(box_atoms(queue)[0]->type, MARK);
    EXPECT_EQ(box_atoms(queue)[1]->type, NAME);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(box_atoms(queue)[k]->type, MARK);
}

TEST_F(ExplicitTest, RunsReleaseTheirTablesOnSuccessAndFailure) {
    Array* v = explicit_conjunction(lines({"b =. y. * 2", "b + 1"}), empty_text(), nullptr);
    Array* r = apply_monad(scalar_int(20), v);
    ASSERT_NE(r, nullptr);
    // 20 * 2 puts 40 in b, and the last line's value, 41, is the result.
    EXPECT_EQ(int_atoms(r)[0], 41);
    Array* failing = explicit_conjunction(lines({"c =. y.", "c + 'x'"}), empty_text(), nullptr);
    // The first line succeeds, so the local c exists when the second fails; TearDown then checks
    // that this path released it too.
    EXPECT_EQ(apply_monad(scalar_int(1), failing), nullptr);
    EXPECT_FALSE(error_pending()) << "a reported line clears its error";
    EXPECT_EQ(zu_test::output(), "domain error\n[1] c + 'x'\n");
}

TEST_F(ExplicitTest, TooManyLocalsIsALimitError) {
    std::vector<std::string> body;
    // Each line makes a different name, two more than LOCAL_SLOTS. The verb itself is still built:
    // the limit is met when it runs.
    for (int i = 0; i < LOCAL_SLOTS + 2; ++i) body.push_back("n" + std::to_string(i) + " =. " + std::to_string(i));
    body.push_back("n0");
    Array* v = explicit_conjunction(lines(body), empty_text(), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(apply_monad(one, v), nullptr);
    // Twelve characters cover the message and its newline. The report's remainder is not compared.
    EXPECT_EQ(zu_test::output().substr(0, 12), "limit error\n");
}

TEST_F(ExplicitTest, TextOperandChecks) {
    struct Case {
        Array* m;
        Array* n;
        int error;
    };
    int32_t cube[3] = {2, 2, 2};
    Array* c3 = new_array(CHAR, 8, 3, cube);
    std::memset(char_atoms(c3), 'a', 8);
    const Case cases[] = {
        {c3, empty_text(), RANK_ERROR},
        {int_range(3, 0, 1), empty_text(), DOMAIN_ERROR},
        {string_noun(2, "y."), scalar_int(7), DOMAIN_ERROR},
        {string_noun(2, "y."), int_range(2, 1, 1), RANK_ERROR},
        {string_noun(3, "'ab"), empty_text(), OPEN_QUOTE},
    };
    for (const Case& c : cases) {
        // Two neighbouring cases expect DOMAIN_ERROR, so an error left from the first could hide a
        // missing one in the second.
        clear_error();
        EXPECT_EQ(explicit_conjunction(c.m, c.n, nullptr), nullptr);
        EXPECT_EQ(pending_error, c.error);
    }
}

}  // namespace
