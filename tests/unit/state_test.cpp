// tests/unit/state_test.cpp: the record routines as the state files use them: the
// position after a record, the characters available as a hard bound (every cut-short
// record fails without reading past it), entities refused where only nouns may stand,
// and the unnamed default of write_record.
#include <cstring>
#include <string>
#include "fixture.h"
#include "exec/names.h"
#include "foreign/state.h"

namespace {

using namespace zu;

class StateTest : public zu_test::CoreFixture {
protected:
    static std::string bytes_of(Array* a) { return std::string(char_atoms(a), size_t(a->atoms)); }
    static Array* text(const std::string& t) { return string_noun(int64_t(t.size()), t.data()); }
    // The value of a sentence, through a name (the name is erased again).
    static Array* value_of_sentence(const std::string& sentence) {
        zu_test::run_line("state_test_value =: " + sentence);
        Array* name = new_array(NAME, 16, 1, nullptr);
        std::memcpy(atoms_of(name), "state_test_value", 16);
        Array* v = hold_value(value_of(name));
        zu_test::run_line("4!:55 <'state_test_value'");
        return v;
    }
};

TEST_F(StateTest, ReadRecordGivesThePositionAfterIt) {
    std::string t = "14nabc 1 3 1 2 3  9c- 1 2 hi";
    int64_t next = 0;
    Array* v = read_record(t.data(), int64_t(t.size()), true, &next);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(next, 16);
    EXPECT_EQ(v->type, INT);
    EXPECT_EQ(v->atoms, 3);
}

TEST_F(StateTest, EveryRecordCutShortFails) {
    // nested boxes, numbers and characters: each cut must fail, none may read beyond it
    std::string full = bytes_of(write_record(nullptr, value_of_sentence("2 2 $ 1 ; 'ab' ; (< 1.5 _2j3) ; < i. 2 0")));
    ASSERT_FALSE(error_pending());
    for (size_t k = 0; k < full.size(); ++k) {
        clear_error();
        std::string cut = full.substr(0, k);
        int64_t next = -1;
        EXPECT_EQ(read_record(cut.data(), int64_t(k), true, &next), nullptr) << k;
        EXPECT_TRUE(error_pending()) << k;
        EXPECT_EQ(next, -1) << k;
    }
    clear_error();
    int64_t next;
    EXPECT_NE(read_record(full.data(), int64_t(full.size()), true, &next), nullptr);
    EXPECT_EQ(next, int64_t(full.size()));
}

TEST_F(StateTest, EntitiesOnlyWhereAllowed) {
    std::string verb = "9xv- 1 1 +";
    int64_t next;
    Array* v = read_record(verb.data(), int64_t(verb.size()), true, &next);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, VERB);
    EXPECT_EQ(read_record(verb.data(), int64_t(verb.size()), false, &next), nullptr);
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
}

TEST_F(StateTest, UnnamedRecords) {
    Array* dash_name = scalar_char('-');
    EXPECT_EQ(bytes_of(write_record(nullptr, text("hi"))), "9c- 1 2 hi");
    EXPECT_EQ(bytes_of(write_record(dash_name, text("hi"))), "9c- 1 2 hi");
    EXPECT_EQ(bytes_of(write_record(text("abc"), int_range(3, 1, 1))), "14nabc 1 3 1 2 3");
}

}  // namespace
