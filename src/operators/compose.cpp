// operators/compose.cpp: bond and compose (&), atop and the constant verb (@), compose and
// atop over whole arguments (&: @:), under (&.), adverse (::) with its error trapping, and
// the operand selectors [. and ].. Every derived verb reads its operands back from its own
// record: f the left operand, g the right one.
#include "operators/compose.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "operators/inverse.h"

namespace zu {

static inline bool is_verb(const Array* a) { return a && a->type == VERB; }

// ---- the shared routines of the compositions --------------------------------------

// (u&v) y, (u@v) y, (u&:v) y, (u@:v) y: u (v y), on cells of the record's monadic rank.
static Array* compose_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, compose_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* t = apply_monad(y, r->g);
    return keep_result(apply_monad(t, r->f), m);
}

// x (u&v) y, x (u&:v) y: (v x) u (v y), v y evaluated before v x.
static Array* compose_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, compose_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* b = apply_monad(y, r->g);
    if (!b) return keep_result(nullptr, m);
    Array* a = apply_monad(x, r->g);
    return keep_result(apply_dyad(a, b, r->f), m);
}

// x (u@v) y, x (u@:v) y: u (x v y).
static Array* atop_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, atop_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* t = apply_dyad(x, y, r->g);
    return keep_result(apply_monad(t, r->f), m);
}

// (m&v) y is m v y; v's own dyad applies its ranks.
static Array* bond_left_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    return apply_dyad(r->f, y, r->g);
}

// (u&n) y is y u n.
static Array* bond_right_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    return apply_dyad(y, r->g, r->f);
}

// (u@n) y and x (u@n) y: u n, the arguments ignored.
static Array* constant_monad_of(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    return apply_monad(r->g, r->f);
}

static Array* constant_dyad_of(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return constant_monad_of(y, self);
}

// ---- & @ &: @: ------------------------------------------------------------------

// u&v (compose, ranks of v's monad), m&v (bond left: m v y), u&n (bond right: y u n).
// domain error: two nouns, or an operand that is neither noun nor verb.
Array* bond(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (is_verb(x) && is_verb(y)) {
        int mv = mrank_of(y);
        return make_function({.id = ID_BOND, .type = VERB, .monad = compose_monad,
                              .dyad = compose_dyad, .f = x, .g = y, .mrank = mv, .lrank = mv,
                              .rrank = mv});
    }
    if (is_verb(x) && is_noun(y))
        return make_function({.id = ID_BOND, .type = VERB, .monad = bond_right_monad, .f = x,
                              .g = y, .mrank = UNBOUNDED, .lrank = UNBOUNDED, .rrank = UNBOUNDED});
    if (is_noun(x) && is_verb(y))
        return make_function({.id = ID_BOND, .type = VERB, .monad = bond_left_monad, .f = x, .g = y,
                              .mrank = UNBOUNDED, .lrank = UNBOUNDED, .rrank = UNBOUNDED});
    return signal_error(DOMAIN_ERROR);
}

// u@v (u (v y) and u (x v y), the three ranks of v) and u@n (the constant u n).
// domain error: a noun on the left, or an operand that is neither noun nor verb.
Array* atop(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x)) return signal_error(DOMAIN_ERROR);
    if (is_verb(y))
        return make_function({.id = ID_ATOP, .type = VERB, .monad = compose_monad,
                              .dyad = atop_dyad, .f = x, .g = y, .mrank = mrank_of(y),
                              .lrank = lrank_of(y), .rrank = rrank_of(y)});
    if (is_noun(y))
        return make_function({.id = ID_ATOP, .type = VERB, .monad = constant_monad_of,
                              .dyad = constant_dyad_of, .f = x, .g = y, .mrank = UNBOUNDED,
                              .lrank = UNBOUNDED, .rrank = UNBOUNDED});
    return signal_error(DOMAIN_ERROR);
}

// u@:v: u (v y) and u (x v y) on the whole arguments. domain error: a noun operand.
Array* at(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_AT, .type = VERB, .monad = compose_monad, .dyad = atop_dyad,
                          .f = x, .g = y, .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                          .rrank = UNBOUNDED});
}

// u&:v: u (v y) and (v x) u (v y) on the whole arguments. domain error: a noun operand.
Array* appose(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_APPOSE, .type = VERB, .monad = compose_monad,
                          .dyad = compose_dyad, .f = x, .g = y, .mrank = UNBOUNDED,
                          .lrank = UNBOUNDED, .rrank = UNBOUNDED});
}

// ---- &. -----------------------------------------------------------------------------

// The verb an under applies: (inverse of v)@(u&v), the inverse found anew every time.
static Array* under_verb(Array* self) {
    FunctionRecord* r = function_of(self);
    return atop(inverse(r->g), bond(r->f, r->g, nullptr), nullptr);
}

// (u&.v) y: vi u v y, on cells of v's monadic rank.
static Array* under_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, under_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    return keep_result(apply_monad(y, under_verb(self)), m);
}

// x (u&.v) y: vi (v x) u (v y), on cells of v's monadic rank on both sides.
static Array* under_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, under_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    return keep_result(apply_dyad(x, y, under_verb(self)), m);
}

// u&.v: under, ranks all v's monadic rank. domain error: a noun operand.
Array* under(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    int mv = mrank_of(y);
    return make_function({.id = ID_UNDER, .type = VERB, .monad = under_monad, .dyad = under_dyad,
                          .f = x, .g = y, .mrank = mv, .lrank = mv, .rrank = mv});
}

// ---- :: -------------------------------------------------------------------------------

// (u::v) y: u y with error reports off; when it fails, the error is dropped and v y runs
// with reports as they were (a break is not dropped: it ends the line). Ranks are u's.
static Array* adverse_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, adverse_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    bool saved = report_errors;
    report_errors = false;
    Array* z = apply_monad(y, r->f);
    report_errors = saved;
    if (pending_error == BREAK) return nullptr;  // an interrupt is no failure of u to recover from
    clear_error();
    return z ? z : apply_monad(y, r->g);
}

static Array* adverse_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, adverse_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    bool saved = report_errors;
    report_errors = false;
    Array* z = apply_dyad(x, y, r->f);
    report_errors = saved;
    if (pending_error == BREAK) return nullptr;
    clear_error();
    return z ? z : apply_dyad(x, y, r->g);
}

// u::v: adverse, ranks u's. domain error: a noun operand.
Array* adverse(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_ADVERSE, .type = VERB, .monad = adverse_monad,
                          .dyad = adverse_dyad, .f = x, .g = y, .mrank = mrank_of(x),
                          .lrank = lrank_of(x), .rrank = rrank_of(x)});
}

// ---- [. ]. ------------------------------------------------------------------------------

// a [. b is a and a ]. b is b, whatever they are; nothing is evaluated.
Array* left_operand(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return x;
}

Array* right_operand(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return y;
}

}  // namespace zu
