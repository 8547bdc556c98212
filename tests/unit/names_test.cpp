// tests/unit/names_test.cpp: the symbol tables (probing past erased slots, full tables,
// local tombstones, protected names, release of replaced values), names made from texts,
// named references looked up at each call, and the call depth shared with $:.
// Verbs are small local records, so these tests need no primitive verb.
#include <cstdint>
#include <string>
#include <vector>
#include "fixture.h"
#include "exec/names.h"

namespace zu {
extern int64_t temp_chunk_bytes;
}

namespace {

using namespace zu;

// Every test starts and ends with an empty global table and gives back all it made.
class NamesTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        release_symbols(global_symbols);
        call_context.local_symbols = nullptr;
        call_context.self_reference = nullptr;
        call_context.depth = 0;
        array_bytes = memory_stats.in_use - temp_chunk_bytes;
    }
    void TearDown() override {
        call_context.local_symbols = nullptr;
        release_symbols(global_symbols);
        CoreFixture::TearDown();
        EXPECT_EQ(memory_stats.in_use - temp_chunk_bytes, array_bytes) << "arrays left behind";
        EXPECT_EQ(call_context.depth, 0);
    }
    int64_t array_bytes = 0;
};

Array* name(const std::string& text) {
    Array* a = new_array(NAME, int64_t(text.size()), 1, nullptr);
    std::memcpy(atoms_of(a), text.data(), text.size());
    return a;
}
Array* text(const char* t) { return c_string_noun(t); }
int32_t int_value(Array* a) { return a && a->type == INT ? int_atoms(a)[0] : -999; }
std::string text_of(Array* a) { return std::string(char_atoms(a), size_t(a->atoms)); }

// A verb whose monad gives the number held in its h.
Array* constant_cell(Array*, Array* self) { return copy_array(function_of(self)->h); }
Array* constant_verb(int32_t v) {
    Array* n = scalar_int(v);
    return make_function({.id = 0x21, .type = VERB, .monad = constant_cell, .h = n});
}

// Names that share the first and the last byte share their whole probe sequence.
TEST_F(NamesTest, ErasingOneOfTwoCollidingNamesKeepsTheOther) {
    for (bool erase_first : {true, false}) {
        Array* a = name("ab");
        Array* b = name("axxb");
        ASSERT_EQ(assign(a, scalar_int(1), global_symbols), zu::mark);
        ASSERT_EQ(assign(b, scalar_int(2), global_symbols), zu::mark);
        EXPECT_EQ(erase_name(text(erase_first ? "ab" : "axxb"), false), 1);
        Array* kept = erase_first ? b : a;
        Array* gone = erase_first ? a : b;
        EXPECT_EQ(int_value(value_of(kept)), erase_first ? 2 : 1) << erase_first;
        EXPECT_EQ(value_of(gone), nullptr);
        // The erased slot is reused, and a third colliding name is found past it.
        ASSERT_EQ(assign(name("ayb"), scalar_int(3), global_symbols), zu::mark);
        ASSERT_EQ(assign(gone, scalar_int(4), global_symbols), zu::mark);
        EXPECT_EQ(int_value(value_of(name("ayb"))), 3);
        EXPECT_EQ(int_value(value_of(gone)), 4);
        EXPECT_EQ(int_value(value_of(kept)), erase_first ? 2 : 1);
        release_symbols(global_symbols);
    }
}

// A table takes one name fewer than it has slots; beyond that, "limit error", and neither
// lookups nor insertions probe forever, also when every slot has been erased.
TEST_F(NamesTest, FullTablesRefuseNewNamesAndNeverProbeForever) {
    struct Case { Array* table; int slots; };
    Array* local = new_symbol_table(LOCAL_SLOTS);
    for (Case c : {Case{global_symbols, GLOBAL_SLOTS}, Case{local, LOCAL_SLOTS}}) {
        Mark m = temp_mark();
        // Names of the same first and last byte: the worst case for the probe.
        auto nth = [](int i) { return name("q" + std::to_string(i) + "q"); };
        for (int i = 0; i < c.slots - 1; ++i) ASSERT_EQ(assign(nth(i), scalar_int(i), c.table), zu::mark) << i;
        EXPECT_EQ(assign(nth(c.slots), zero, c.table), nullptr);
        EXPECT_EQ(pending_error, LIMIT_ERROR);
        clear_error();
        EXPECT_EQ(lookup(nth(c.slots), c.table), nullptr);
        EXPECT_EQ(int_value(lookup(nth(c.slots - 2), c.table)), c.slots - 2);
        // Replacing the value of a name already there still works in a full table.
        ASSERT_EQ(assign(nth(3), scalar_int(-3), c.table), zu::mark);
        EXPECT_EQ(int_value(lookup(nth(3), c.table)), -3);
        for (int i = 0; i < c.slots - 1; ++i) EXPECT_TRUE(remove_binding(nth(i), c.table, false, true));
        EXPECT_EQ(lookup(nth(0), c.table), nullptr);
        // Every slot erased, none empty: the probe ends after visiting each slot once.
        release_symbols(c.table);
        for (int s = 0; s < c.slots; ++s) {
            add_ref_deep(zu::mark);
            box_atoms(c.table)[2 * s + 1] = zu::mark;
        }
        EXPECT_EQ(lookup(nth(c.slots), c.table), nullptr);
        ASSERT_EQ(assign(nth(c.slots), one, c.table), zu::mark);
        EXPECT_EQ(lookup(nth(c.slots), c.table), one);
        release_symbols(c.table);
        pop_to(m);
    }
    release_deep(local);
}

// Inside a definition: a local name hides the global one; erasing it locally leaves a
// tombstone, so the name reads as unset there while the global keeps its value.
TEST_F(NamesTest, LocalNamesHideGlobalsAndTombstonesDoNotFallThrough) {
    Array* v = name("v");
    ASSERT_EQ(assign(v, scalar_int(1), global_symbols), zu::mark);
    call_context.local_symbols = new_symbol_table(LOCAL_SLOTS);
    EXPECT_EQ(int_value(value_of(v)), 1);  // no local yet: the global
    ASSERT_EQ(assign(v, scalar_int(2), call_context.local_symbols), zu::mark);
    EXPECT_EQ(int_value(value_of(v)), 2);
    EXPECT_EQ(erase_name(text("v"), false), 1);
    EXPECT_EQ(value_of(v), nullptr);
    EXPECT_EQ(value_or_error(v), nullptr);
    EXPECT_EQ(pending_error, VALUE_ERROR);
    clear_error();
    EXPECT_EQ(int_value(lookup(v, global_symbols)), 1);
    ASSERT_EQ(assign(v, scalar_int(3), call_context.local_symbols), zu::mark);  // the tombstone's slot again
    EXPECT_EQ(int_value(value_of(v)), 3);
    release_deep(call_context.local_symbols);  // the definition ends: its names and values go
    call_context.local_symbols = nullptr;
    EXPECT_EQ(int_value(value_of(v)), 1);
}

// pi: takes a value once; the ordinary erase leaves it, the protected erase removes it.
TEST_F(NamesTest, ProtectedNamesAreAssignedOnceAndErasedOnlyByTheProtectedService) {
    Array* pi = name("pi:");
    ASSERT_EQ(assign(pi, pi_value, global_symbols), zu::mark);
    EXPECT_EQ(assign(pi, zero, global_symbols), nullptr);
    EXPECT_EQ(pending_error, NOT_REASSIGNABLE);
    clear_error();
    EXPECT_EQ(value_of(pi), pi_value);
    EXPECT_EQ(erase_name(text("pi:"), false), 0);
    EXPECT_EQ(value_of(pi), pi_value);
    ASSERT_EQ(assign(name("e"), one, global_symbols), zu::mark);
    EXPECT_EQ(erase_name(text("e"), true), 0);  // the reverse for an ordinary name
    EXPECT_EQ(value_of(name("e")), one);
    EXPECT_EQ(erase_name(text(" pi: "), true), 1);
    EXPECT_EQ(value_of(pi), nullptr);
    ASSERT_EQ(assign(pi, zero, global_symbols), zu::mark);  // erased: assignable again
    // Names without a value report 1 in both services; texts that are not names 0.
    struct Case { const char* text; bool protected_service; int expected; };
    for (Case c : {Case{"nothing", false, 1}, Case{"nothing:", true, 1}, Case{"1abc", false, 0},
                   Case{"", false, 0}, Case{"a b", true, 0}})
        EXPECT_EQ(erase_name(text(c.text), c.protected_service), c.expected) << c.text;
    EXPECT_EQ(erase_name(scalar_int(3), false), 0);
    EXPECT_FALSE(error_pending());
}

// A replaced or erased value gives back its bytes; a new value that lives inside the old
// one survives the replacement.
TEST_F(NamesTest, ReplacedValuesAreReleased) {
    Array* a = name("a");
    Mark m = temp_mark();
    ASSERT_EQ(assign(a, int_range(1000, 0, 1), global_symbols), zu::mark);
    pop_to(m);
    int64_t held = memory_stats.in_use;
    ASSERT_EQ(assign(a, scalar_int(5), global_symbols), zu::mark);
    pop_to(m);
    EXPECT_LT(memory_stats.in_use, held - 3000);
    Array* inner = int_range(10, 7, 0);
    Array* outer = new_array(BOXED, 1, 0, nullptr);
    box_atoms(outer)[0] = inner;
    ASSERT_EQ(assign(a, outer, global_symbols), zu::mark);
    pop_to(m);
    ASSERT_EQ(assign(a, inner, global_symbols), zu::mark);  // a =: > a
    EXPECT_EQ(int_value(value_of(a)), 7);
    EXPECT_EQ(value_of(a)->atoms, 10);
}

TEST_F(NamesTest, NamesFromTexts) {
    Array* n = name_of_value(text(" abc "));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->type, NAME);
    EXPECT_EQ(text_of(n), "abc");
    Array* boxed = new_array(BOXED, 1, 0, nullptr);
    box_atoms(boxed)[0] = text("x_1:");
    ASSERT_TRUE(name_of_value(boxed));
    EXPECT_EQ(text_of(name_of_value(boxed)), "x_1:");
    struct Case { Array* argument; int error; };
    Array* table = new_array(CHAR, 4, 2, std::vector<int32_t>{2, 2}.data());
    std::memcpy(atoms_of(table), "abcd", 4);
    for (Case c : {Case{text("1a"), ILL_FORMED_NAME}, Case{text("   "), ILL_FORMED_NAME},
                   Case{text("a:b"), ILL_FORMED_NAME}, Case{table, RANK_ERROR},
                   Case{scalar_int(1), DOMAIN_ERROR}}) {
        EXPECT_EQ(name_of_value(c.argument), nullptr);
        EXPECT_EQ(pending_error, c.error);
        clear_error();
    }
    Array* trimmed = name_from_text(text("  "));  // empty is allowed here
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->atoms, 0);
}

// A named reference finds the name's value at every call, checks its kind, and reports
// "value error" only when applied.
TEST_F(NamesTest, NamedReferencesLookTheNameUpAtEachCall) {
    Array* f = name("f");
    Array* ref = named_reference(f);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->type, VERB);
    EXPECT_EQ(id_of(ref), ID_NAMED);
    EXPECT_EQ(apply_monad(zero, ref), nullptr);
    EXPECT_EQ(pending_error, VALUE_ERROR);
    clear_error();
    ASSERT_EQ(assign(f, constant_verb(1), global_symbols), zu::mark);
    EXPECT_EQ(int_value(apply_monad(zero, ref)), 1);
    ASSERT_EQ(assign(f, constant_verb(2), global_symbols), zu::mark);
    EXPECT_EQ(int_value(apply_monad(zero, ref)), 2);
    ASSERT_EQ(assign(f, scalar_int(9), global_symbols), zu::mark);
    EXPECT_EQ(named_reference(f), value_of(f));  // a noun evokes itself
    EXPECT_EQ(apply_monad(zero, ref), nullptr);  // the verb reference meets a noun
    EXPECT_EQ(pending_error, DOMAIN_ERROR);
    clear_error();
    EXPECT_EQ(call_context.self_reference, nullptr);
}

// A verb that calls itself by name: refused at depth 174, and the depth is back to 0 after.
// The same limit holds for $: (it shares the counter).
int deepest;
Array* recurse_by_name(Array* y, Array*) {
    if (call_context.depth > deepest) deepest = call_context.depth;
    return apply_monad(y, named_reference(name("r")));
}
Array* recurse_by_self(Array* y, Array*) {
    if (call_context.depth > deepest) deepest = call_context.depth;
    return self_monad(y, nullptr);
}
TEST_F(NamesTest, CallDepthIsLimitedFor174NestedCalls) {
    for (MonadRoutine routine : {recurse_by_name, recurse_by_self}) {
        Mark m = temp_mark();
        deepest = 0;
        Array* r = make_function({.id = 0x21, .type = VERB, .monad = routine});
        ASSERT_EQ(assign(name("r"), r, global_symbols), zu::mark);
        call_context.self_reference = r;
        EXPECT_EQ(apply_monad(zero, named_reference(name("r"))), nullptr);
        EXPECT_EQ(pending_error, LIMIT_ERROR);
        EXPECT_EQ(deepest, CALL_LIMIT);
        EXPECT_EQ(call_context.depth, 0);
        EXPECT_EQ(call_context.self_reference, r);
        clear_error();
        call_context.self_reference = nullptr;
        release_symbols(global_symbols);
        pop_to(m);
    }
}

// A named verb that reassigns its own name while it runs keeps running on the old value.
Array* reassign_self(Array* y, Array* self) {
    assign(name("g"), scalar_int(0), global_symbols);
    return copy_array(function_of(self)->h);
}
TEST_F(NamesTest, AValueReassignedDuringItsCallSurvivesTheCall) {
    Array* g = make_function({.id = 0x21, .type = VERB, .monad = reassign_self,
                              .h = scalar_int(42)});
    ASSERT_EQ(assign(name("g"), g, global_symbols), zu::mark);
    Mark m = temp_mark();
    Array* ref = named_reference(name("g"));
    EXPECT_EQ(int_value(apply_monad(zero, ref)), 42);
    EXPECT_TRUE(is_noun(value_of(name("g"))));
    pop_to(m);
}

}  // namespace
