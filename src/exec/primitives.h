// exec/primitives.h: the primitive table and its id map, the token maker, the rank
// drivers, the parser and the symbol tables.
// Every primitive's routines are declared here; each lives in the file of its family.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/function.h"
#include "exec/primitive_ids.h"

namespace zu {

struct PrimitiveRow {
    uint8_t id;
    const char* spelling;
    uint32_t kind;       // token type, NOUN for a noun primitive, 0 for row 0
    MonadRoutine monad;  // verbs and adverbs
    DyadRoutine dyad;    // verbs and conjunctions
    uint8_t mrank, lrank, rrank, inverse;
};
constexpr int PRIMITIVE_ROW_COUNT = 101;
extern const PrimitiveRow primitive_rows[PRIMITIVE_ROW_COUNT];
// Row of each id; 0 when the id names no primitive.
extern uint8_t primitive_row_of[256];
void build_primitive_map();
inline const PrimitiveRow& row_of_id(uint8_t id) { return primitive_rows[primitive_row_of[id]]; }

Array* domain_error_monad(Array* y, Array* self);
Array* domain_error_dyad(Array* x, Array* y, Array* self);
Array* nonce_monad(Array* y, Array* self);
Array* nonce_dyad(Array* x, Array* y, Array* self);

Array* make_function(uint8_t id, uint32_t type, MonadRoutine monad, DyadRoutine dyad, Array* f,
                     Array* g, Array* h, int32_t extra, int mrank, int lrank, int rrank);
Array* token_for(uint8_t id);

// ---- rank ----------------------------------------------------------------------
Array* rank_monad(Array* y, Array* self, int rank, MonadRoutine routine);
Array* rank_dyad(Array* x, Array* y, Array* self, int left_rank, int right_rank, DyadRoutine routine);

// ---- parser --------------------------------------------------------------------
// Value of a sentence given as a token queue: mark, tokens, four marks. The mark when empty.
Array* parse(Array* queue);
// The parser from part way: entries (bottom first) already on its stack, word next moved on
// next. The four starting marks when entries is null.
Array* parse_from(Array* queue, int64_t next, Array* const* entries, int64_t count);
extern bool assignment_last;
// x verb y (a monad when x is null) as a sentence applies it: the verb is the
// self-reference while it runs, unless it is $: itself.
Array* apply_in_sentence(Array* x, Array* y, Array* verb);
Array* hook(Array* f, Array* g);
Array* fork(Array* f, Array* g, Array* h);

// ---- names ---------------------------------------------------------------------
extern Array* local_symbols;    // the running definition's table, null at the top level
extern Array* self_reference;   // what $: applies
extern int call_depth;          // nested $: and named calls
constexpr int CALL_LIMIT = 174;

int find_slot(Array* name, Array* table, bool insert);
Array* lookup(Array* name, Array* table);
Array* value_of(Array* name);
Array* value_or_error(Array* name);
bool remove_binding(Array* name, Array* table, bool keep, bool clear_name);
Array* assign(Array* name, Array* value, Array* table);
Array* name_from_text(Array* a);
Array* name_of_value(Array* a);
int erase_name(Array* name, bool protected_service);
Array* new_symbol_table(int slots);
// A named reference: the record a name denoting a verb, adverb or conjunction evaluates to.
Array* named_reference(Array* name);

// ---- the routines of the primitives, by the file that holds them ------------------
// Each may also be called directly as a builder with a null self.
// atomic/arith.cpp
Array* factorial(Array* y, Array* self);
Array* binomial(Array* x, Array* y, Array* self);
Array* reciprocal(Array* y, Array* self);
Array* divide(Array* x, Array* y, Array* self);
Array* signum(Array* y, Array* self);
Array* times(Array* x, Array* y, Array* self);
Array* conjugate(Array* y, Array* self);
Array* plus(Array* x, Array* y, Array* self);
Array* negate(Array* y, Array* self);
Array* minus(Array* x, Array* y, Array* self);
Array* exponential(Array* y, Array* self);
Array* power(Array* x, Array* y, Array* self);
Array* magnitude(Array* y, Array* self);
Array* residue(Array* x, Array* y, Array* self);
Array* floor_verb(Array* y, Array* self);
Array* ceiling_verb(Array* y, Array* self);
Array* decrement(Array* y, Array* self);
Array* increment(Array* y, Array* self);
Array* double_value(Array* y, Array* self);
Array* square(Array* y, Array* self);
Array* halve(Array* y, Array* self);
Array* square_root(Array* y, Array* self);
Array* root(Array* x, Array* y, Array* self);
Array* natural_log(Array* y, Array* self);
Array* logarithm(Array* x, Array* y, Array* self);
// atomic/compare.cpp
Array* less_than(Array* x, Array* y, Array* self);
Array* equal(Array* x, Array* y, Array* self);
Array* greater_than(Array* x, Array* y, Array* self);
Array* minimum(Array* x, Array* y, Array* self);
Array* less_equal(Array* x, Array* y, Array* self);
Array* maximum(Array* x, Array* y, Array* self);
Array* greater_equal(Array* x, Array* y, Array* self);
Array* gcd(Array* x, Array* y, Array* self);
Array* nor(Array* x, Array* y, Array* self);
Array* lcm(Array* x, Array* y, Array* self);
Array* nand(Array* x, Array* y, Array* self);
Array* not_verb(Array* y, Array* self);
Array* not_equal(Array* x, Array* y, Array* self);
// atomic/circle.cpp
Array* real_imaginary(Array* y, Array* self);
Array* magnitude_angle(Array* y, Array* self);
Array* imaginary(Array* y, Array* self);
Array* complex_from(Array* x, Array* y, Array* self);
Array* pi_times(Array* y, Array* self);
Array* circle(Array* x, Array* y, Array* self);
Array* polar_unit(Array* y, Array* self);
Array* polar_from(Array* x, Array* y, Array* self);
// verbs/shape.cpp
Array* tally(Array* y, Array* self);
Array* copy(Array* x, Array* y, Array* self);
Array* shape_of(Array* y, Array* self);
Array* reshape(Array* x, Array* y, Array* self);
Array* ravel(Array* y, Array* self);
Array* append(Array* x, Array* y, Array* self);
Array* ravel_items(Array* y, Array* self);
Array* stitch(Array* x, Array* y, Array* self);
Array* itemize(Array* y, Array* self);
Array* laminate(Array* x, Array* y, Array* self);
// verbs/box.cpp
Array* box(Array* y, Array* self);
Array* open(Array* y, Array* self);
// verbs/select.cpp
Array* catalogue(Array* y, Array* self);
Array* from(Array* x, Array* y, Array* self);
Array* head(Array* y, Array* self);
Array* take(Array* x, Array* y, Array* self);
Array* tail(Array* y, Array* self);
Array* behead(Array* y, Array* self);
Array* drop(Array* x, Array* y, Array* self);
Array* curtail(Array* y, Array* self);
// verbs/reorder.cpp
Array* reverse(Array* y, Array* self);
Array* rotate(Array* x, Array* y, Array* self);
Array* transpose(Array* y, Array* self);
Array* transpose_dyad(Array* x, Array* y, Array* self);
Array* anagram_index(Array* y, Array* self);
Array* anagram(Array* x, Array* y, Array* self);
Array* cycle_direct(Array* y, Array* self);
Array* permute(Array* x, Array* y, Array* self);
// verbs/search.cpp
Array* self_classify(Array* y, Array* self);
Array* nub(Array* y, Array* self);
Array* nub_sieve(Array* y, Array* self);
Array* less(Array* x, Array* y, Array* self);
Array* match(Array* x, Array* y, Array* self);
Array* raze_in(Array* y, Array* self);
Array* member(Array* x, Array* y, Array* self);
Array* find(Array* x, Array* y, Array* self);
Array* integers(Array* y, Array* self);
Array* index_of(Array* x, Array* y, Array* self);
// verbs/grade.cpp
Array* grade_up(Array* y, Array* self);
Array* sort_up(Array* x, Array* y, Array* self);
Array* grade_down(Array* y, Array* self);
Array* sort_down(Array* x, Array* y, Array* self);
// verbs/random.cpp
Array* roll(Array* y, Array* self);
Array* deal(Array* x, Array* y, Array* self);
Array* same_monad(Array* y, Array* self);
Array* left(Array* x, Array* y, Array* self);
Array* right(Array* x, Array* y, Array* self);
Array* constant_monad(Array* y, Array* self);
Array* constant_dyad(Array* x, Array* y, Array* self);
// verbs/raze.cpp
Array* raze(Array* y, Array* self);
Array* link(Array* x, Array* y, Array* self);
Array* execute(Array* y, Array* self);
Array* execute_dyad(Array* x, Array* y, Array* self);
// verbs/base.cpp
Array* base_two(Array* y, Array* self);
Array* base_value(Array* x, Array* y, Array* self);
Array* antibase_two(Array* y, Array* self);
Array* antibase(Array* x, Array* y, Array* self);
// verbs/matrix.cpp
Array* matrix_inverse(Array* y, Array* self);
Array* matrix_divide(Array* x, Array* y, Array* self);
// display/format.cpp
Array* format_verb(Array* y, Array* self);
Array* format_dyad(Array* x, Array* y, Array* self);
// exec/rank.cpp
Array* rank_conjunction(Array* x, Array* y, Array* self);
// exec/names.cpp
Array* self_monad(Array* y, Array* self);
Array* self_dyad(Array* x, Array* y, Array* self);
// words/words.cpp
Array* word_list(Array* y, Array* self);
// operators/compose.cpp
Array* bond(Array* x, Array* y, Array* self);
Array* atop(Array* x, Array* y, Array* self);
Array* at(Array* x, Array* y, Array* self);
Array* appose(Array* x, Array* y, Array* self);
Array* under(Array* x, Array* y, Array* self);
Array* adverse(Array* x, Array* y, Array* self);
Array* left_operand(Array* x, Array* y, Array* self);
Array* right_operand(Array* x, Array* y, Array* self);
// operators/insert.cpp
Array* insert_adverb(Array* y, Array* self);
Array* prefix_adverb(Array* y, Array* self);
Array* oblique_adverb(Array* y, Array* self);
Array* suffix_adverb(Array* y, Array* self);
// operators/amend.cpp
Array* amend_adverb(Array* y, Array* self);
Array* reflex_adverb(Array* y, Array* self);
// operators/power.cpp
Array* power_conjunction(Array* x, Array* y, Array* self);
// operators/gerund.cpp
Array* tie(Array* x, Array* y, Array* self);
Array* agenda(Array* x, Array* y, Array* self);
Array* evoke_gerund(Array* x, Array* y, Array* self);
// operators/inverse.cpp
Array* obverse(Array* x, Array* y, Array* self);
Array* fix_adverb(Array* y, Array* self);
// operators/cut.cpp
Array* cut(Array* x, Array* y, Array* self);
// operators/dot.cpp
Array* dot(Array* x, Array* y, Array* self);
Array* even(Array* x, Array* y, Array* self);
Array* odd(Array* x, Array* y, Array* self);
Array* fit(Array* x, Array* y, Array* self);
Array* boolean_adverb(Array* y, Array* self);
Array* derivative(Array* x, Array* y, Array* self);
// operators/explicit.cpp
Array* explicit_conjunction(Array* x, Array* y, Array* self);
// foreign/foreign.cpp
Array* foreign(Array* x, Array* y, Array* self);

}  // namespace zu
