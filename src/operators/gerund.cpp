// operators/gerund.cpp: gerunds: tie (`), evoke-gerund (`:) with its append, insert and
// train forms, and agenda (@.). A gerund is a boxed array of atomic representations; all
// its items are decoded when the derived verb is built, and the decoded verbs kept in h.
#include "operators/gerund.h"
#include <algorithm>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "operators/insert.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {


static bool is_verb(const Array* a) { return a && a->type == VERB; }

// The entities of the gerund g, a BOXED array of g's shape. length error: g has no atoms;
// domain error: g not boxed, or (when verbs_only) an item that is not a verb.
static Array* decode_gerund(Array* g, bool verbs_only) {
    if (too_deep()) return nullptr;  // a gerund whose verbs decode it again
    if (!is_noun(g)) return signal_error(DOMAIN_ERROR);
    if (g->atoms == 0) return signal_error(LENGTH_ERROR);
    if (g->type != BOXED) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* d = new_array(BOXED, g->atoms, g->rank, g->shape);
    if (!d) return nullptr;
    for (int32_t i = 0; i < g->atoms; ++i) {
        Array* e = from_atomic_rep(box_atoms(g)[i]);
        if (!e) return keep_result(nullptr, m);
        if (verbs_only && !is_verb(e)) return keep_result(signal_error(DOMAIN_ERROR), m);
        box_atoms(d)[i] = e;
    }
    return keep_result(d, m);
}

// ---- ` -----------------------------------------------------------------------------------
// a ` b: the gerund a , b, each verb operand replaced by its atomic representation boxed as
// a scalar; nouns are appended as they are. domain error: an adverb or conjunction operand;
// otherwise the errors of , (appending to a noun that is not boxed).
Array* tie(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    Array* parts[2] = {x, y};
    for (Array*& p : parts) {
        if (is_noun(p)) continue;
        if (!is_verb(p)) return keep_result(signal_error(DOMAIN_ERROR), m);
        Array* rep = atomic_rep(p);
        Array* boxed = rep ? new_array(BOXED, 1, 0, nullptr) : nullptr;
        if (!boxed) return keep_result(nullptr, m);
        box_atoms(boxed)[0] = rep;
        p = boxed;
    }
    return keep_result(append(parts[0], parts[1], nullptr), m);
}

// ---- m `: 0, the append ----------------------------------------------------------------
// (m`:0) y: every verb of m applied to y, the results in an array of m's shape, opened; on
// cells of the largest monadic rank of the verbs.
static Array* append_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, append_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* verbs = r->h;
    Array* results = new_array(BOXED, verbs->atoms, verbs->rank, verbs->shape);
    if (!results) return nullptr;
    for (int32_t i = 0; i < verbs->atoms; ++i) {
        Array* z = apply_monad(y, box_atoms(verbs)[i]);
        if (!z) return keep_result(nullptr, m);
        box_atoms(results)[i] = z;
    }
    return keep_result(open(results, nullptr), m);
}

// x (m`:0) y: the same with every verb's dyad, on cells of the largest left and right ranks.
static Array* append_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, append_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* verbs = r->h;
    Array* results = new_array(BOXED, verbs->atoms, verbs->rank, verbs->shape);
    if (!results) return nullptr;
    for (int32_t i = 0; i < verbs->atoms; ++i) {
        Array* z = apply_dyad(x, y, box_atoms(verbs)[i]);
        if (!z) return keep_result(nullptr, m);
        box_atoms(results)[i] = z;
    }
    return keep_result(open(results, nullptr), m);
}

// ---- m `: 3, the gerund insert ------------------------------------------------------------

// Item i of y (a scalar is its own single item).
static Array* item_of(Array* y, int64_t i) {
    if (y->rank == 0) return y;
    Array* index = scalar_int(int32_t(i));
    return index ? from(index, y, nullptr) : nullptr;
}

// (m`:3) y with the L verbs of m and the n items of y: from q = the larger of n-1 and L,
// the accumulator item (q mod n) of y is combined as (item (i mod n)) v (accumulator) for
// i = q-1 down to 0, v the verb at i mod L. So the verbs stand cyclically between the items
// (y0 f0 (y1 f1 (y2 f0 ...))), and each verb is used at least once. No items: the identity
// function of the first verb applied to y.
static Array* gerund_insert(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Array** verbs = box_atoms(r->h);
    int64_t count = r->h->atoms;
    int64_t n = y->rank ? y->shape[0] : 1;
    Mark m = temp_mark();
    if (n == 0) return keep_result(apply_monad(y, identity_function(verbs[0])), m);
    int64_t q = std::max(n - 1, count);
    Array* accumulator = item_of(y, q % n);
    if (q == 1 && n == 1) return keep_result(accumulator, m);
    for (int64_t i = q - 1; i >= 0 && accumulator; --i) {
        Array* left = item_of(y, i % n);
        // each step keeps only the new accumulator (which holds what it needs of the old)
        accumulator = keep_result(apply_dyad(left, accumulator, verbs[i % count]), m);
    }
    return accumulator ? keep_result(accumulator, m) : nullptr;
}

// ---- m `: 6, the train -------------------------------------------------------------------
// Verbs e0 ... e(k-1): forks from the right, two at a time, and a hook in front when k is
// even; adverbs and conjunctions: trains of three from the left, two at a time, and a train of
// two at the end when k is even. rank error: m of rank above 1; domain error: an item that is
// a noun, or verbs mixed with adverbs or conjunctions.
static Array* gerund_train(Array* g) {
    if (!is_noun(g)) return signal_error(DOMAIN_ERROR);
    if (g->rank > 1) return signal_error(RANK_ERROR);
    Mark m = temp_mark();
    Array* d = decode_gerund(g, false);
    if (!d) return keep_result(nullptr, m);
    Array** e = box_atoms(d);
    int64_t k = d->atoms;
    Array* t;
    if (is_verb(e[0])) {
        for (int64_t i = 0; i < k; ++i)
            if (!is_verb(e[i])) return keep_result(signal_error(DOMAIN_ERROR), m);
        t = e[k - 1];
        for (int64_t j = k - 3; j >= 0 && t; j -= 2) t = fork(e[j], e[j + 1], t);
        if (k % 2 == 0) t = hook(e[0], t);
    } else {
        for (int64_t i = 0; i < k; ++i)
            if (!(e[i]->type & (ADVERB | CONJUNCTION)))
                return keep_result(signal_error(DOMAIN_ERROR), m);
        t = e[0];
        for (int64_t j = 1; j + 1 < k && t; j += 2) t = modifier_train(t, e[j], e[j + 1]);
        if (k % 2 == 0) t = modifier_train(t, e[k - 1], nullptr);
    }
    return keep_result(t, m);
}

// ---- `: -----------------------------------------------------------------------------------
// m `: n: n 0 the append (a scalar m: its one verb itself), 3 the insert, 6 the train.
// domain error: n not an integer or other than 0 3 6, m not a boxed noun, an item that is
// not a verb; rank error: n not a scalar, m of rank above 1 for 3; length error: m empty.
Array* evoke_gerund(Array* x, Array* y, Array* self) {
    if (!x || !y || too_deep()) return nullptr;
    if (!is_noun(x) || !is_noun(y)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* n = to_int(y);
    if (!n) return keep_result(nullptr, m);
    if (n->rank != 0) return keep_result(signal_error(RANK_ERROR), m);
    int32_t code = int_atoms(n)[0];
    if (code != 0 && code != 3 && code != 6) return keep_result(signal_error(DOMAIN_ERROR), m);
    if (code == 6) return keep_result(gerund_train(x), m);
    if (code == 3 && x->rank > 1) return keep_result(signal_error(RANK_ERROR), m);
    Array* verbs = decode_gerund(x, true);
    if (!verbs) return keep_result(nullptr, m);
    if (code == 3)
        return keep_result(make_function({.id = ID_EVOKE_GERUND, .type = VERB,
                                          .monad = gerund_insert, .f = x, .g = y, .h = verbs,
                                          .extra = 1, .mrank = UNBOUNDED}),
                           m);
    if (x->rank == 0) return keep_result(box_atoms(verbs)[0], m);
    int ranks[3] = {0, 0, 0};
    for (int32_t i = 0; i < verbs->atoms; ++i) {
        Array* v = box_atoms(verbs)[i];
        ranks[0] = std::max(ranks[0], mrank_of(v));
        ranks[1] = std::max(ranks[1], lrank_of(v));
        ranks[2] = std::max(ranks[2], rrank_of(v));
    }
    return keep_result(make_function({.id = ID_EVOKE_GERUND, .type = VERB, .monad = append_monad,
                                      .dyad = append_dyad, .f = x, .g = y, .h = verbs, .extra = 1,
                                      .mrank = ranks[0], .lrank = ranks[1], .rrank = ranks[2]}),
                       m);
}

// ---- @. -----------------------------------------------------------------------------------

// The verb k selects from the decoded verbs. index error: out of range; rank error: the
// selection is not a single verb.
static Array* selected_verb(Array* k, Array* verbs) {
    Array* s = from(k, verbs, nullptr);
    if (!s) return nullptr;
    if (s->rank != 0) return signal_error(RANK_ERROR);
    return box_atoms(s)[0];
}

// (m@.v) y: the verb (v y) { m applied to y, on cells of v's monadic rank.
static Array* agenda_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, agenda_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* v = selected_verb(apply_monad(y, r->g), r->h);
    return keep_result(v ? apply_monad(y, v) : nullptr, m);
}

// x (m@.v) y: the verb (x v y) { m applied to x and y, on cells of v's left and right ranks.
static Array* agenda_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, agenda_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* v = selected_verb(apply_dyad(x, y, r->g), r->h);
    return keep_result(v ? apply_dyad(x, y, v) : nullptr, m);
}

// m @. v: agenda, of v's ranks. domain error: m not a boxed noun or v not a verb, an item of
// m that is not a verb; length error: m empty.
Array* agenda(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_noun(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* verbs = decode_gerund(x, true);
    if (!verbs) return keep_result(nullptr, m);
    return keep_result(make_function({.id = ID_AGENDA, .type = VERB, .monad = agenda_monad,
                                      .dyad = agenda_dyad, .f = x, .g = y, .h = verbs, .extra = 1,
                                      .mrank = mrank_of(y), .lrank = lrank_of(y),
                                      .rrank = rrank_of(y)}),
                       m);
}

}  // namespace zu
