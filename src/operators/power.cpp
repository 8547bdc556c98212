// operators/power.cpp: the power conjunction ^: with a noun of powers (negative powers
// through the inverse, the dyad a two-term recurrence), with a verb that says how often
// to go on, and with a gerund. Every loop ends early once the value stops changing, and
// keeps only its current values and the results between steps, so u^:_ runs in bounded
// space until it converges or is interrupted; every step polls for a break, since a step
// may make nothing new (a permanent boolean) and so never reach the allocator's poll.
#include "operators/power.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "operators/compose.h"
#include "operators/inverse.h"
#include "verbs/grade.h"
#include "verbs/search.h"

namespace zu {

constexpr int32_t POWER_LIMIT = 2147483647;

static inline bool is_verb(const Array* a) { return a && a->type == VERB; }

// The positions of the powers in ascending order of power, stable: the grade, a TempStack
// array (so "ws full" and a break end it like any other).
static const int32_t* sorted_positions(Array* powers) {
    Array* list = powers;
    if (powers->rank != 1) {  // the atoms are graded, not the items
        list = new_array(INT, powers->atoms, 1, nullptr);
        if (!list) return nullptr;
        std::memcpy(int_atoms(list), int_atoms(powers), 4 * size_t(powers->atoms));
    }
    Array* order = grade(true, list);
    return order ? int_atoms(order) : nullptr;
}

// Box order[j] of results gets v for j moving by step (1 or -1) while more(j) holds
// (results is kept between steps, so each store moves a hold); false after a break,
// polled every 65536 positions (a list of powers can be as long as any list).
template <class More>
static bool put_while(Array* results, const int32_t* order, int64_t& j, int step, Array* v, More more) {
    for (int64_t done = 0; more(j); j += step, ++done) {
        if ((done & 0xFFFF) == 0xFFFF && !poll_break()) return false;
        store_reference(results, order[j], v);
    }
    return true;
}

// The boxed results opened into one array; a scalar of powers gives its one result.
static Array* assembled(Array* results, Array* y) {
    if (results->rank == 0) {
        Array* z = box_atoms(results)[0];
        return z == y ? copy_array(y) : z;
    }
    return open(results, nullptr);
}

// ---- u^:n --------------------------------------------------------------------------------

// u^:n y for the clamped powers in h: one result per power, in the shape of n. Powers at
// or after a step whose result matches its argument all get that result.
static Array* power_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Array* powers = r->h;
    const int32_t* p = int_atoms(powers);
    int64_t n = powers->atoms;
    const int32_t* order = sorted_positions(powers);  // below the mark: the steps keep it
    if (!order) return nullptr;
    Mark m = temp_mark();
    Array* results = new_array(BOXED, n, powers->rank, powers->shape);
    if (!results) return nullptr;
    int64_t first_positive = 0;  // order[first_positive..] are the powers of 0 and above
    while (first_positive < n && p[order[first_positive]] < 0) ++first_positive;

    // non-negative powers, ascending from 0
    int64_t j = first_positive;
    if (!put_while(results, order, j, 1, y, [&](int64_t i) { return i < n && p[order[i]] == 0; }))
        return keep_result(nullptr, m);
    Array* t = y;
    for (int64_t k = 1; j < n; ++k) {
        if (!poll_break()) return keep_result(nullptr, m);  // the steps may allocate nothing
        Array* z = apply_monad(t, r->f);
        if (!z) return keep_result(nullptr, m);
        if (is_match(z, t)) {  // converged: every remaining power gets z
            if (!put_while(results, order, j, 1, z, [&](int64_t i) { return i < n; }))
                return keep_result(nullptr, m);
            break;
        }
        if (!put_while(results, order, j, 1, z, [&](int64_t i) { return i < n && p[order[i]] == k; }))
            return keep_result(nullptr, m);
        keep_results(results, z, nullptr, m);  // drops what u made on the way
        t = z;
    }

    // negative powers, descending from -1, through the inverse found once for this call
    if (first_positive > 0) {
        Array* v = inverse(r->f);
        if (!v) return keep_result(nullptr, m);
        j = first_positive - 1;
        t = y;
        for (int64_t k = -1; j >= 0; --k) {
            if (!poll_break()) return keep_result(nullptr, m);
            Array* z = apply_monad(t, v);
            if (!z) return keep_result(nullptr, m);
            if (is_match(z, t)) {
                if (!put_while(results, order, j, -1, z, [&](int64_t i) { return i >= 0; }))
                    return keep_result(nullptr, m);
                break;
            }
            if (!put_while(results, order, j, -1, z, [&](int64_t i) { return i >= 0 && p[order[i]] == k; }))
                return keep_result(nullptr, m);
            keep_results(results, z, v, m);
            t = z;
        }
    }
    return keep_result(assembled(results, y), m);
}

// x u^:n y: t0 = x, t1 = y, t(k) = t(k-2) u t(k-1); power k gets t(k). Once t(k) matches
// t(k-2) at two steps running the sequence repeats with period 2 (or is constant), and
// each remaining power gets the term of its parity (the infinite power the other one).
// domain error: a negative power.
static Array* recurrence_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Array* powers = r->h;
    const int32_t* p = int_atoms(powers);
    int64_t n = powers->atoms;
    for (int64_t i = 0; i < n; ++i)
        if (p[i] < 0) return signal_error(DOMAIN_ERROR);
    const int32_t* order = sorted_positions(powers);  // below the mark: the steps keep it
    if (!order) return nullptr;
    Mark m = temp_mark();
    Array* results = new_array(BOXED, n, powers->rank, powers->shape);
    if (!results) return nullptr;
    int64_t j = 0;
    if (!put_while(results, order, j, 1, x, [&](int64_t i) { return i < n && p[order[i]] == 0; }) ||
        !put_while(results, order, j, 1, y, [&](int64_t i) { return i < n && p[order[i]] == 1; }))
        return keep_result(nullptr, m);
    Array* before = x;  // t(k-2)
    Array* last = y;    // t(k-1)
    bool matched = false;
    for (int64_t k = 2; j < n; ++k) {
        if (!poll_break()) return keep_result(nullptr, m);  // 1 (-:^:_) 2 cycles without allocating
        Array* z = apply_dyad(before, last, r->f);
        if (!z) return keep_result(nullptr, m);
        bool match_now = is_match(before, z);
        if (match_now && matched) {  // periodic: z for powers of k's parity, last for the rest
            for (; j < n; ++j) {
                int32_t q = p[order[j]];
                store_reference(results, order[j], (q % 2 == k % 2) && q < POWER_LIMIT ? z : last);
            }
            break;
        }
        matched = match_now;
        if (!put_while(results, order, j, 1, z, [&](int64_t i) { return i < n && p[order[i]] == k; }))
            return keep_result(nullptr, m);
        keep_results(results, last, z, m);
        before = last;
        last = z;
    }
    Array* z = assembled(results, nullptr);
    if (z == x || z == y) z = copy_array(z);
    return keep_result(z, m);
}

// (u^:_1) y when u holds a named reference: the inverse of u as u stands now.
static Array* deferred_inverse_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    return keep_result(apply_monad(y, inverse(function_of(self)->f)), m);
}

// ---- u^:v -------------------------------------------------------------------------------

// u^:v y: t = y; repeat t = (u^:(v t)) t (u itself when v t is the boolean 1) until the
// step leaves t unchanged; that value is the result.
static Array* power_while_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* t = y;
    for (;;) {
        if (!poll_break()) return keep_result(nullptr, m);
        Array* k = apply_monad(t, r->g);
        if (!k) return keep_result(nullptr, m);
        Array* w = k->type == BOOL && k->rank == 0 && bool_atoms(k)[0] == 1
                       ? r->f
                       : power_conjunction(r->f, k, nullptr);
        Array* z = apply_monad(t, w);
        if (!z) return keep_result(nullptr, m);
        if (is_match(z, t)) return keep_result(z == y ? copy_array(y) : z, m);
        t = keep_result(z, m);
    }
}

// x u^:v y is ((x&u)^:(x&v)) y.
static Array* power_while_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* w = power_conjunction(bond(x, r->f, nullptr), bond(x, r->g, nullptr), nullptr);
    return keep_result(apply_monad(y, w), m);
}

// ---- u^:g --------------------------------------------------------------------------------

static inline Array* gerund_verb(Array* self, int k) { return box_atoms(function_of(self)->h)[k]; }

// u^:g y is (u^:(second y)) (third y).
static Array* gerund_power_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* n = apply_monad(y, gerund_verb(self, 1));
    Array* t = apply_monad(y, gerund_verb(self, 2));
    if (!n || !t) return keep_result(nullptr, m);
    Array* w = power_conjunction(function_of(self)->f, n, nullptr);
    return keep_result(apply_monad(t, w), m);
}

// x u^:g y is (x first y) (u^:(x second y)) (x third y).
static Array* gerund_power_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* a = apply_dyad(x, y, gerund_verb(self, 0));
    Array* n = apply_dyad(x, y, gerund_verb(self, 1));
    Array* t = apply_dyad(x, y, gerund_verb(self, 2));
    if (!a || !n || !t) return keep_result(nullptr, m);
    Array* w = power_conjunction(function_of(self)->f, n, nullptr);
    return keep_result(apply_dyad(a, t, w), m);
}

// ---- ^: ----------------------------------------------------------------------------------

// The powers of n as INT, clamped to -2147483647..2147483647 (_ and __ included).
// domain error: a value that is not numeric or not integral.
static Array* clamped_powers(Array* n) {
    if (n->type == BOOL || n->type == INT) {
        Array* z = to_int(n);
        if (!z || z != n) return z;
        z = copy_array(n);
        if (!z) return nullptr;
        for (int32_t* a = int_atoms(z); a < int_atoms(z) + z->atoms; ++a)
            if (*a < -POWER_LIMIT) *a = -POWER_LIMIT;
        return z;
    }
    if (!(n->type & NUMERIC)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* d = convert_type(n, FLOAT);  // a complex power that is not real fails here
    Array* z = new_array(INT, n->atoms, n->rank, n->shape);
    if (!d || !z) return keep_result(nullptr, m);
    for (int64_t i = 0; i < n->atoms; ++i) {
        double v = float_atoms(d)[i];
        double w = std::isinf(v) ? v : std::floor(v + 0.5);
        if (std::isnan(v) || (!std::isinf(v) && !tolerant_equal(v, w))) {
            pop_to(m);
            return signal_error(DOMAIN_ERROR);  // +:^:1.5
        }
        if (w > POWER_LIMIT) w = POWER_LIMIT;
        if (w < -POWER_LIMIT) w = -POWER_LIMIT;
        int_atoms(z)[i] = int32_t(w);
    }
    return keep_result(z, m);
}

// u^:v (verbs), u^:g (a gerund), u^:n (powers; n the scalar _1 gives the inverse of u
// itself, or a verb that finds it at each call when u holds a named reference).
// domain error: a noun on the left or a power that is not an integer; rank error, length
// error: a bad gerund.
Array* power_conjunction(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x)) return signal_error(DOMAIN_ERROR);
    if (is_verb(y))
        return make_function({.id = ID_POWER_CONJUNCTION, .type = VERB, .monad = power_while_monad,
                              .dyad = power_while_dyad, .f = x, .g = y, .mrank = UNBOUNDED,
                              .lrank = UNBOUNDED, .rrank = UNBOUNDED});
    if (!is_noun(y)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    if (y->type == BOXED) {
        Array* verbs = gerund_verbs(y);
        if (!verbs) return keep_result(nullptr, m);
        return keep_result(make_function({.id = ID_POWER_CONJUNCTION, .type = VERB,
                                          .monad = gerund_power_monad, .dyad = gerund_power_dyad,
                                          .f = x, .g = y, .h = verbs, .extra = 1,
                                          .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                                          .rrank = UNBOUNDED}),
                           m);
    }
    Array* powers = clamped_powers(y);
    if (!powers) return keep_result(nullptr, m);
    if (powers->rank == 0 && int_atoms(powers)[0] == -1) {
        if (!has_named_reference(x)) return keep_result(inverse(x), m);
        return keep_result(make_function({.id = ID_POWER_CONJUNCTION, .type = VERB,
                                          .monad = deferred_inverse_monad, .f = x, .g = y,
                                          .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                                          .rrank = UNBOUNDED}),
                           m);
    }
    return keep_result(make_function({.id = ID_POWER_CONJUNCTION, .type = VERB,
                                      .monad = power_monad, .dyad = recurrence_dyad, .f = x, .g = y,
                                      .h = powers, .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                                      .rrank = UNBOUNDED}),
                       m);
}

}  // namespace zu
