// operators/amend.cpp: amend and merge (}) with verb, noun and gerund operands, and the
// adverb ~: reflex, passive, and evoke of a name given as text. Amend addresses the ravel
// of y; merge picks each atom of its result from one item of y. Atoms are moved as raw
// bytes after both sides are brought to one type.
#include "operators/amend.h"
#include <algorithm>
#include <cstring>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "operators/compose.h"
#include "operators/gerund.h"
#include "verbs/select.h"
#include "verbs/shape.h"
#include "words/words.h"

namespace zu {

static inline bool is_verb(const Array* a) { return a && a->type == VERB; }

// ---- gerund operands -----------------------------------------------------------------

Array* gerund_verbs(Array* g) {
    if (!g) return nullptr;
    if (g->type != BOXED) return signal_error(DOMAIN_ERROR);
    if (g->rank > 1) return signal_error(RANK_ERROR);
    if (g->atoms < 1 || g->atoms > 3) return signal_error(LENGTH_ERROR);
    Mark m = temp_mark();
    Array* decoded[3];
    for (int i = 0; i < g->atoms; ++i) {
        Array* item = new_array(BOXED, 1, 0, nullptr);  // the item as a boxed scalar
        if (!item) return keep_result(nullptr, m);
        box_atoms(item)[0] = box_atoms(g)[i];
        decoded[i] = evoke_gerund(item, zero, nullptr);
        if (!decoded[i]) return keep_result(nullptr, m);
        if (!is_verb(decoded[i])) {
            pop_to(m);
            return signal_error(DOMAIN_ERROR);
        }
    }
    static const int order[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 2}};
    Array* verbs = new_array(BOXED, 3, 1, nullptr);
    if (!verbs) return keep_result(nullptr, m);
    for (int k = 0; k < 3; ++k) box_atoms(verbs)[k] = decoded[order[g->atoms][k]];
    return keep_result(verbs, m);
}

static inline Array* gerund_verb(Array* self, int k) { return box_atoms(function_of(self)->h)[k]; }

// ---- } ---------------------------------------------------------------------------------

// x u} y: a copy of y, in the common type of x and y, whose ravel has the atoms of x
// (cyclically) at the indices x u y. domain error: types that do not mix; index error: an
// index outside -(#,y) to (#,y)-1; rank error: indices of lower rank than x; length error:
// their trailing axes differ from the shape of x.
static Array* amend_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    if (r->extra) {  // x g} y: (x first y) ((x second y)}) (x third y)
        Array* values = apply_dyad(x, y, gerund_verb(self, 0));
        Array* indices = apply_dyad(x, y, gerund_verb(self, 1));
        Array* target = apply_dyad(x, y, gerund_verb(self, 2));
        Array* amend = amend_adverb(indices, nullptr);
        return keep_result(apply_dyad(values, target, amend), m);
    }
    if (x->atoms && !compatible_types(x->type, y->type)) return signal_error(DOMAIN_ERROR);
    Array* i = normalize_indices(y->atoms, apply_dyad(x, y, r->f));
    if (!i) return keep_result(nullptr, m);
    if (i->rank < x->rank) {
        pop_to(m);
        return signal_error(RANK_ERROR);  // 1 2 3 (0)} 5$0
    }
    if (!std::equal(x->shape, x->shape + x->rank, i->shape + (i->rank - x->rank))) {
        pop_to(m);
        return signal_error(LENGTH_ERROR);  // 1 2 3 (0 1)} 5$0
    }
    // With no atoms of x there is nothing to place: the result is a copy of y.
    uint32_t type = x->atoms ? std::max(x->type, y->type) : y->type;
    Array* z = to_common_type(y, type);
    if (z == y) z = copy_array(y);
    Array* values = to_common_type(x, type);
    if (!z || !values) return keep_result(nullptr, m);
    size_t s = atom_size(type);
    const int32_t* at = int_atoms(i);
    const uint8_t* from = atoms_of(values);
    uint8_t* to = atoms_of(z);
    int64_t n = values->atoms;
    if (n == 1) {  // scalar x (or one atom): the same atom everywhere
        for (int64_t p = 0; p < i->atoms; ++p) std::memcpy(to + size_t(at[p]) * s, from, s);
    } else {
        for (int64_t p = 0, q = 0; p < i->atoms; ++p) {
            std::memcpy(to + size_t(at[p]) * s, from + size_t(q) * s, s);
            if (++q == n) q = 0;
        }
    }
    return keep_result(z, m);
}

// u} y: an array shaped like an item of y whose atom j is atom j of item (u y)[j] of y.
// index error: an index outside -(#y) to (#y)-1; rank error: u y not of rank (#$y)-1;
// length error: u y not shaped like an item.
static Array* merge_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    if (r->extra) {  // g} y: ((second y)}) (third y)
        Array* indices = apply_monad(y, gerund_verb(self, 1));
        Array* target = apply_monad(y, gerund_verb(self, 2));
        return keep_result(apply_monad(target, amend_adverb(indices, nullptr)), m);
    }
    Array* i = normalize_indices(item_count(y), apply_monad(y, r->f));
    if (!i) return keep_result(nullptr, m);
    int item_rank = y->rank ? y->rank - 1 : 0;
    if (i->rank != item_rank) {
        pop_to(m);
        return signal_error(RANK_ERROR);
    }
    if (!std::equal(i->shape, i->shape + item_rank, y->shape + 1)) {
        pop_to(m);
        return signal_error(LENGTH_ERROR);
    }
    Array* z = new_array(y->type, i->atoms, i->rank, i->shape);
    if (!z) return keep_result(nullptr, m);
    size_t s = atom_size(y->type);
    const int32_t* at = int_atoms(i);
    const uint8_t* from = atoms_of(y);
    uint8_t* to = atoms_of(z);
    int64_t per = i->atoms;  // atoms in one item of y
    for (int64_t j = 0; j < per; ++j)
        std::memcpy(to + size_t(j) * s, from + size_t(at[j] * per + j) * s, s);
    return keep_result(z, m);
}

// u} (u a verb), m} (m a noun: the constant verb m"_), g} (g a gerund of 1 to 3 items).
// Ranks 127. rank error, length error, domain error: a bad gerund.
Array* amend_adverb(Array* y, Array* self) {
    if (!y) return nullptr;
    if (is_verb(y))
        return make_function({.id = ID_AMEND, .type = VERB, .monad = merge_monad,
                              .dyad = amend_dyad, .f = y, .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                              .rrank = UNBOUNDED});
    if (!is_noun(y)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    if (y->type == BOXED) {
        Array* verbs = gerund_verbs(y);
        if (!verbs) return keep_result(nullptr, m);
        return keep_result(make_function({.id = ID_AMEND, .type = VERB, .monad = merge_monad,
                                          .dyad = amend_dyad, .f = y, .h = verbs, .extra = 1,
                                          .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                                          .rrank = UNBOUNDED}),
                           m);
    }
    Array* u = rank_conjunction(y, infinity, nullptr);
    if (!u) return keep_result(nullptr, m);
    return keep_result(make_function({.id = ID_AMEND, .type = VERB, .monad = merge_monad,
                                      .dyad = amend_dyad, .f = u, .mrank = UNBOUNDED,
                                      .lrank = UNBOUNDED, .rrank = UNBOUNDED}),
                       m);
}

// ---- ~ ---------------------------------------------------------------------------------

// u~ y is y u y.
static Array* reflex_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    return apply_dyad(y, y, function_of(self)->f);
}

// x u~ y is y u x, on cells of the swapped ranks of u.
static Array* passive_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, passive_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    return apply_dyad(y, x, r->f);
}

// u~: reflex and passive, ranks 127 and u's right and left ranks. 'name'~: the noun the
// name holds, or a named reference that looks the name up at every call. ill-formed name:
// a noun that is not the text of a name.
Array* reflex_adverb(Array* y, Array* self) {
    if (!y) return nullptr;
    if (is_verb(y))
        return make_function({.id = ID_REFLEX, .type = VERB, .monad = reflex_monad,
                              .dyad = passive_dyad, .f = y, .mrank = UNBOUNDED,
                              .lrank = rrank_of(y), .rrank = lrank_of(y)});
    if (!is_noun(y)) return signal_error(DOMAIN_ERROR);
    if (y->type != CHAR || y->rank > 1 || !valid_name(y->atoms, char_atoms(y)))
        return signal_error(ILL_FORMED_NAME);
    Mark m = temp_mark();
    Array* text = y->rank ? y : to_rank_list(y);  // a scalar is first made a list
    return keep_result(named_reference(text), m);
}

}  // namespace zu
