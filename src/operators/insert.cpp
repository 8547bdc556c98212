// operators/insert.cpp: the adverbs / \ \. /. and their derived verbs: insert and table,
// prefix and infix, suffix and outfix, oblique and key, and the identity functions.
// Inserts and scans of atomic primitives work in place on a converted copy of the
// argument through the atomic-verb table; boolean lists take one-pass closed forms.
#include "operators/insert.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "atomic/atomic.h"
#include "atomic/atomic_table.h"
#include "atomic/machine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "operators/compose.h"
#include "operators/cut.h"
#include "operators/gerund.h"
#include "operators/inverse.h"
#include "verbs/search.h"
#include "verbs/select.h"
#include "verbs/shape.h"

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

namespace zu {

// ---- shared helpers --------------------------------------------------------------

static inline Array* operand_of(Array* self) { return function_of(self)->f; }
// Atoms in one item of y when y has n items (n > 0); 0 for an empty item.
static inline int64_t atoms_per_item(Array* y, int64_t n) { return n ? y->atoms / n : 0; }

// A new array shaped like an item of y (a scalar y is its own item), atoms unset.
static Array* new_item(Array* y, int64_t k) {
    return new_array(y->type, k, y->rank ? y->rank - 1 : 0, y->rank ? y->shape + 1 : nullptr);
}

// Item i of y as a new array.
static Array* item_of(Array* y, int64_t i, int64_t k) {
    Array* r = new_item(y, k);
    if (!r) return nullptr;
    size_t bytes = size_t(k) * atom_size(y->type);
    std::memcpy(atoms_of(r), atoms_of(y) + size_t(i) * bytes, bytes);
    return r;
}

// Items start to start+length-1 of y as a new array of rank at least 1 (a scalar is one
// item, so its pieces are lists).
static Array* piece_of(Array* y, int64_t start, int64_t length) {
    int rank = y->rank ? y->rank : 1;
    int32_t shape[MAX_RANK];
    shape[0] = int32_t(length);
    for (int a = 1; a < y->rank; ++a) shape[a] = y->shape[a];
    int64_t n = item_count(y);
    int64_t k = atoms_per_item(y, n);
    if (!n) k = item_size(y);
    Array* r = new_array(y->type, length * k, rank, shape);
    if (!r) return nullptr;
    size_t bytes = size_t(k) * atom_size(y->type);
    if (length) std::memcpy(atoms_of(r), atoms_of(y) + size_t(start) * bytes, size_t(length) * bytes);
    return r;
}

// An n-by-1 INT table of start, start+1, ...
static Array* counting_column(int64_t n, int32_t start) {
    int32_t shape[2] = {int32_t(n), 1};
    Array* t = new_array(INT, n, 2, shape);
    if (t)
        for (int64_t i = 0; i < n; ++i) int_atoms(t)[i] = int32_t(start + i);
    return t;
}

// The first atom of a numeric cell as an integer (BOOL fill cells included).
static int64_t integer_atom(Array* a, int64_t i) {
    return a->type == BOOL ? bool_atoms(a)[i] : int_atoms(a)[i];
}

// An atomic primitive itself, whose dyad pairs atoms through the atomic-verb table.
static bool is_atomic_primitive(Array* u) {
    if (!u || u->type != VERB) return false;
    FunctionRecord* r = function_of(u);
    return atomic_row_of(r->id) && r->dyad == row_of_id(r->id).dyad;
}

// The row of g when u is g/ with g an atomic primitive, else null.
static const AtomicRow* row_under_insert(Array* u) {
    if (!u || u->type != VERB || id_of(u) != ID_INSERT) return nullptr;
    Array* g = function_of(u)->f;
    return is_atomic_primitive(g) ? atomic_row_of(id_of(g)) : nullptr;
}

// ---- boolean closed forms ----------------------------------------------------------
// Each scan value at position i is b folded right to left over positions 0 to i. For the
// functions below it depends only on i, on p (the first 0 or the first 1 of the whole
// list, n when there is none; the fold is decided at p and alternates before it) and on
// the number of ones up to i.

static bool has_closed_form(int b) {
    switch (b) {
    case 1: case 2: case 4: case 6: case 7: case 8: case 9: case 11: case 13: case 14: return true;
    default: return false;
    }
}

static bool pivot_is_first_zero(int b) { return b == 1 || b == 2 || b == 13 || b == 14; }

static int64_t first_of(const uint8_t* a, int64_t n, uint8_t v) {
    const void* p = std::memchr(a, v, size_t(n));
    return p ? static_cast<const uint8_t*>(p) - a : n;
}

static inline uint8_t closed_value(int b, int64_t i, int64_t p, int64_t ones) {
    bool odd_i = i & 1, odd_p = p & 1;
    switch (b) {
    case 1: return i < p;
    case 2: return i < p ? !odd_i : odd_p;
    case 4: return i == p;
    case 6: return ones & 1;
    case 7: return i >= p;
    case 8: return i < p ? odd_i : i == p ? !odd_p : odd_p;
    case 9: return ((i + 1 - ones) & 1) == 0;
    case 11: return i < p ? odd_i : !odd_p;
    case 13: return i != p;
    case 14: return i < p ? !odd_i : i == p ? odd_p : !odd_p;
    default: return 0;
    }
}

bool boolean_insert_value(int b, const uint8_t* a, int64_t n, uint8_t* result) {
    if (!has_closed_form(b) || n < 1) return false;
    int64_t p = first_of(a, n, pivot_is_first_zero(b) ? 0 : 1);
    int64_t ones = (b == 6 || b == 9) ? count_ones(a, n) : 0;
    *result = closed_value(b, n - 1, p, ones);
    return true;
}

bool boolean_prefix_scan(int b, const uint8_t* a, int64_t n, uint8_t* z) {
    if (!has_closed_form(b)) return false;
    int64_t p = first_of(a, n, pivot_is_first_zero(b) ? 0 : 1);
    if (b == 6 || b == 9) {
        uint8_t parity = 0;  // of the ones (6) or of the zeros (9) so far
        for (int64_t i = 0; i < n; ++i) {
            parity ^= b == 6 ? a[i] : uint8_t(!a[i]);
            z[i] = b == 6 ? parity : uint8_t(!parity);
        }
        return true;
    }
    for (int64_t i = 0; i < n; ++i) z[i] = closed_value(b, i, p, 0);
    return true;
}

// ---- identity functions ------------------------------------------------------------

// A verb reached through names, resolved to its current value (as f. would).
static Array* resolved_verb(Array* u) {
    for (int i = 0; i < 256 && u && u->type == VERB && id_of(u) == ID_NAMED; ++i)
        u = value_of(function_of(u)->f);
    if (!u || u->type != VERB || id_of(u) == ID_NAMED) return nullptr;
    return u;
}

static bool is_insert_of(Array* v, uint8_t id) {
    return v && v->type == VERB && id_of(v) == ID_INSERT && function_of(v)->f &&
           function_of(v)->f->type == VERB && id_of(function_of(v)->f) == id;
}

Array* identity_function(Array* u) {
    if (!u) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* v = resolved_verb(u);
    if (!v) return signal_error(DOMAIN_ERROR);
    FunctionRecord* r = function_of(v);
    Array* result = nullptr;
    // Each identity function is a phrase, so that its representations read back.
    switch (r->id) {
    case ID_PLUS: case ID_MINUS: case ID_LESS_THAN: case ID_GREATER_THAN: case ID_RESIDUE: case ID_GCD:
    case ID_NOT_EQUAL: case ID_COMPLEX: case ID_POLAR:
        result = verb_of_text("$&0@}.@$");  // + - < > | +. ~: j. r.: (}. $ y) $ 0
        break;
    case ID_BINOMIAL: case ID_DIVIDE: case ID_TIMES: case ID_EQUAL: case ID_POWER: case ID_LESS_EQUAL:
    case ID_GREATER_EQUAL: case ID_LCM: case ID_ROOT:
        result = verb_of_text("$&1@}.@$");  // ! % * = ^ <: >: *. %:
        break;
    case ID_MINIMUM: result = verb_of_text("$&_@}.@$"); break;                    // <.
    case ID_MAXIMUM: result = verb_of_text("$&__@}.@$"); break;                   // >.
    case ID_APPEND: result = verb_of_text("i.@(0&,)@(2&}.)@$"); break;            // ,
    case ID_FROM: case ID_CYCLE: result = verb_of_text("i.@(1&{.)@}.@$"); break;  // { C.
    case ID_MATRIX_DIVIDE: result = verb_of_text("=@i.@(1&{.)@}.@$"); break;      // %.
    case ID_DOT:                                                                  // the inner products +/ . *  +./ . *.  ~:/ . *.
        if ((r->g && r->g->type == VERB && id_of(r->g) == ID_TIMES && is_insert_of(r->f, ID_PLUS)) ||
            (r->g && r->g->type == VERB && id_of(r->g) == ID_LCM &&
             (is_insert_of(r->f, ID_GCD) || is_insert_of(r->f, ID_NOT_EQUAL))))
            result = verb_of_text("=@i.@(1&{.)@}.@$");
        else
            return signal_error(DOMAIN_ERROR);
        break;
    case ID_INSERT: {  // g/: the identity function of g applied to # y
        if (!r->f || r->f->type != VERB) return signal_error(DOMAIN_ERROR);
        result = atop(identity_function(r->f), token_for(ID_TALLY), nullptr);
        break;
    }
    case ID_UNDER: {  // f&.g: (}. $ y) $ the inverse of g applied to f's identity element
        if (!r->f || !r->g || r->f->type != VERB || r->g->type != VERB) return signal_error(DOMAIN_ERROR);
        Array* e = apply_monad(apply_monad(empty, identity_function(r->f)), inverse(r->g));
        result = e ? atop(atop(bond(token_for(ID_SHAPE), e, nullptr), verb_of_text("}."), nullptr),
                          token_for(ID_SHAPE), nullptr)
                   : nullptr;
        break;
    }
    case ID_BOOLEAN: {  // m b.
        if (!is_noun(r->f)) return signal_error(DOMAIN_ERROR);
        Array* b = to_int(r->f);
        if (!b || b->atoms != 1) return keep_result(b ? signal_error(DOMAIN_ERROR) : nullptr, m);
        int f = ((int_atoms(b)[0] % 16) + 16) % 16;
        if (f == 1 || f == 9 || f == 11 || f == 13) result = verb_of_text("$&1@}.@$");
        else if (f == 2 || f == 4 || f == 5 || f == 6 || f == 7) result = verb_of_text("$&0@}.@$");
        else
            return keep_result(signal_error(DOMAIN_ERROR), m);
        break;
    }
    default: return signal_error(DOMAIN_ERROR);
    }
    return keep_result(result, m);
}

// ---- u/ y: insert -------------------------------------------------------------------

// u/ y for any verb u: u between the items of y, right to left. One scratch item is
// refilled for every step and the temporaries are popped after each step, so memory
// does not grow with the number of items. No items: u's identity function on y.
static Array* general_insert(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* u = operand_of(self);
    int64_t n = item_count(y);
    if (n == 0) return keep_result(apply_monad(y, identity_function(u)), m);
    int64_t k = atoms_per_item(y, n);
    Array* acc = item_of(y, n - 1, k);
    if (!acc || n == 1) return keep_result(acc, m);  // one item: u is not applied
    Array* scratch = new_item(y, k);
    if (!scratch) return keep_result(nullptr, m);
    Mark step = temp_mark();
    size_t bytes = size_t(k) * atom_size(y->type);
    DyadRoutine dyad = function_of(u)->dyad;
    for (int64_t i = n - 2; i >= 0; --i) {
        std::memcpy(atoms_of(scratch), atoms_of(y) + size_t(i) * bytes, bytes);
        Array* z = dyad(scratch, acc, u);
        if (z == scratch) z = copy_array(z);  // the scratch is refilled next step
        if (!z) return keep_result(nullptr, m);
        acc = keep_result(z, step);
    }
    return keep_result(acc, m);
}

// The largest (or smallest) of n > 0 doubles in eight lanes, compiled for each vector
// width. Each lane keeps the first of equal values it meets.
static double float_extreme(const double* a, int64_t n, bool largest) {
    return vectorised([=]() ZU_VECTOR_BODY {
        constexpr int LANES = 8;
        double lane[LANES];
        for (int j = 0; j < LANES; ++j) lane[j] = a[n - 1];
        int64_t body = n - n % LANES;
        if (largest) {
            for (int64_t i = 0; i < body; i += LANES)
                for (int j = 0; j < LANES; ++j) lane[j] = a[i + j] > lane[j] ? a[i + j] : lane[j];
            for (int64_t i = body; i < n; ++i) lane[0] = a[i] > lane[0] ? a[i] : lane[0];
            double v = lane[0];
            for (int j = 1; j < LANES; ++j) v = lane[j] > v ? lane[j] : v;
            return v;
        }
        for (int64_t i = 0; i < body; i += LANES)
            for (int j = 0; j < LANES; ++j) lane[j] = a[i + j] < lane[j] ? a[i + j] : lane[j];
        for (int64_t i = body; i < n; ++i) lane[0] = a[i] < lane[0] ? a[i] : lane[0];
        double v = lane[0];
        for (int j = 1; j < LANES; ++j) v = lane[j] < v ? lane[j] : v;
        return v;
    });
}

// The sum of n doubles, 8 <= n, in eight lanes: lane j adds the atoms at j, j + 8, ...
// of the whole multiple of eight, the rest is added right to left, then the lanes from
// the last to the first. Every vector width adds in this one order.
static double float_lane_sum(const double* a, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        constexpr int LANES = 8;
        double lane[LANES];
        for (int j = 0; j < LANES; ++j) lane[j] = -0.0;
        int64_t body = n - n % LANES;
        for (int64_t i = 0; i < body; i += LANES)
            for (int j = 0; j < LANES; ++j) lane[j] += a[i + j];
        double s = -0.0;
        for (int64_t i = n - 1; i >= body; --i) s = a[i] + s;
        for (int j = LANES - 1; j >= 0; --j) s = lane[j] + s;
        return s;
    });
}

// The sum of an INT list, exact in 64 bits (so any order gives it).
static int64_t int_sum(const int32_t* a, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        int64_t s = 0;
        for (int64_t i = 0; i < n; ++i) s += a[i];
        return s;
    });
}

// The least (or greatest) of n > 0 INT atoms.
static int32_t int_extreme(const int32_t* a, int64_t n, bool largest) {
    return vectorised([=]() ZU_VECTOR_BODY {
        int32_t v = a[n - 1];
        if (largest)
            for (int64_t i = 0; i < n; ++i) v = a[i] > v ? a[i] : v;
        else
            for (int64_t i = 0; i < n; ++i) v = a[i] < v ? a[i] : v;
        return v;
    });
}

// A long list is reduced piece by piece (the pieces shared among the threads), then the
// results of the pieces from the last to the first: the pieces are fixed by the length,
// so a FLOAT sum has the same bits for every thread setting. reduce(first, count) gives
// one piece's value; combine(value, total) folds it in. False after a break or when the
// room for the pieces' values cannot be had.
template <typename T, typename Reduce, typename Combine>
static bool reduce_in_pieces(int64_t n, T* result, Reduce reduce, Combine combine) {
    const int64_t pieces = (n + PIECE_ATOMS - 1) / PIECE_ATOMS;
    static_assert(sizeof(T) <= sizeof(double));
    Array* room = new_array(FLOAT, pieces, 1, nullptr);
    if (!room) return false;
    T* values = reinterpret_cast<T*>(float_atoms(room));
    if (!for_pieces(n, [&](int64_t first, int64_t count) { values[first / PIECE_ATOMS] = reduce(first, count); }))
        return false;
    T total = values[pieces - 1];
    for (int64_t p = pieces - 2; p >= 0; --p) total = combine(values[p], total);
    *result = total;
    return true;
}

// Right-to-left folds of one list of INT or FLOAT atoms for the common verbs; false when
// the verb has none here. +/ of INT adds in 64 bits (exact) and gives FLOAT only when the
// sum does not fit; FLOAT sums of 32 atoms or more run in eight lanes, which may change
// the rounding of the last bits against a strict right-to-left order (as a pairwise sum).
static Array* fast_list_insert(uint8_t id, Array* y) {
    int64_t n = y->atoms;
    const bool long_list = n >= PARALLEL_ATOMS;
    Mark m = temp_mark();
    if (y->type == INT) {
        const int32_t* a = int_atoms(y);
        if (id == ID_PLUS) {
            int64_t s = 0;
            if (!long_list) {
                s = int_sum(a, n);
            } else if (!reduce_in_pieces(
                           n, &s, [a](int64_t first, int64_t count) { return int_sum(a + first, count); },
                           [](int64_t v, int64_t total) { return v + total; })) {
                return keep_result(nullptr, m);
            }
            pop_to(m);
            return s >= INT32_MIN && s <= INT32_MAX ? scalar_int(int32_t(s)) : scalar_float(double(s));
        }
        if (id == ID_MINIMUM || id == ID_MAXIMUM) {
            const bool largest = id == ID_MAXIMUM;
            int32_t v = 0;
            if (!long_list) {
                v = int_extreme(a, n, largest);
            } else if (!reduce_in_pieces(
                           n, &v,
                           [a, largest](int64_t first, int64_t count) { return int_extreme(a + first, count, largest); },
                           [largest](int32_t part, int32_t sum) {
                               return largest ? (part > sum ? part : sum) : (part < sum ? part : sum);
                           })) {
                return keep_result(nullptr, m);
            }
            pop_to(m);
            return scalar_int(v);
        }
        return nullptr;
    }
    if (y->type != FLOAT) return nullptr;
    const double* a = float_atoms(y);
    constexpr int LANES = 8;
    if (id == ID_PLUS) {
        double s = -0.0;
        if (n < 4 * LANES) {
            for (int64_t i = n - 1; i >= 0; --i) s = a[i] + s;
            return scalar_float(s);
        }
        if (!long_list) return scalar_float(float_lane_sum(a, n));
        double total = 0;
        if (!reduce_in_pieces(
                n, &total, [a](int64_t first, int64_t count) { return float_lane_sum(a + first, count); },
                [](double part, double sum) { return part + sum; }))
            return keep_result(nullptr, m);
        pop_to(m);
        return scalar_float(total);
    }
    if (id == ID_MINIMUM) return scalar_float(float_extreme(a, n, false));
    if (id == ID_MAXIMUM) return scalar_float(float_extreme(a, n, true));
    return nullptr;
}

// The in-place loop of an insert: accumulator = item i u accumulator, i from n-2 down
// to 0, the accumulator being the last item of the converted copy w. False when a
// checked routine reported an atom that does not fit.
static bool fold_in_place(Array* w, int64_t n, int64_t k, AtomRun run) {
    size_t size = atom_size(w->type), bytes = size_t(k) * size;
    uint8_t* acc = atoms_of(w) + size_t(n - 1) * bytes;
    int64_t since_poll = 0;
    for (int64_t i = n - 2; i >= 0; --i) {
        if (!run_atoms(run, atoms_of(w) + size_t(i) * bytes, acc, acc, k, LOCKSTEP, size, size, size))
            return false;
        if ((since_poll += k) >= PIECE_ATOMS) {
            since_poll = 0;
            if (poll_interrupt()) return false;
        }
    }
    return true;
}

// The accumulator (last item of w) as an array of its own.
static Array* last_item(Array* w, int64_t n, int64_t k) { return item_of(w, n - 1, k); }

static Array* atomic_insert(Array* y, Array* self);

// u/ y with y BOOL: the closed forms for lists, counts and alternating sums for + and -,
// else the slot-0 routine in place (boolean results) or the FLOAT insert.
static Array* boolean_insert(Array* y, Array* self, const AtomicRow& row) {
    Mark m = temp_mark();
    int64_t n = item_count(y), k = atoms_per_item(y, n);
    const uint8_t* a = bool_atoms(y);
    uint8_t id = row.id;
    if (k == 1 && has_closed_form(row.boolean_function)) {
        Array* r = new_item(y, 1);
        if (r) boolean_insert_value(row.boolean_function, a, n, bool_atoms(r));
        return r;
    }
    if (id == ID_PLUS || id == ID_MINUS) {
        Array* r = new_array(INT, k, y->rank - 1, y->shape + 1);
        if (!r) return nullptr;
        int32_t* z = int_atoms(r);
        if (k == 1) {  // BOOL atoms are 0 or 1, so the sum counts the ones
            if (id == ID_PLUS) {
                z[0] = int32_t(count_ones(a, n));
            } else {  // b0 - (b1 - (... - b[n-1])): the alternating sum
                int64_t s = 0;
                for (int64_t i = 0; i < n; ++i) s += (i & 1) ? -int64_t(a[i]) : int64_t(a[i]);
                z[0] = int32_t(s);
            }
            return r;
        }
        const uint8_t* last = a + (n - 1) * k;
        for (int64_t j = 0; j < k; ++j) z[j] = last[j];
        for (int64_t i = n - 2; i >= 0; --i) {
            const uint8_t* item = a + i * k;
            if (id == ID_PLUS)
                for (int64_t j = 0; j < k; ++j) z[j] += item[j];
            else
                for (int64_t j = 0; j < k; ++j) z[j] = item[j] - z[j];
        }
        return r;
    }
    const AtomicSlot& slot = row.slots[0];
    if (!(slot.flags & RESULT_BOOL)) {
        Array* f = convert_type(y, FLOAT);
        return keep_result(atomic_insert(f, self), m);
    }
    Array* w = copy_array(y);
    if (!w) return nullptr;
    fold_in_place(w, n, k, slot.run);
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(last_item(w, n, k), m);
}

// u/ y for an atomic primitive u: the argument converted as the slot says, then folded in
// place; FLOAT and comparison-like slots aside, the post-processing gives the type back.
static Array* atomic_insert(Array* y, Array* self) {
    if (!y) return nullptr;
    int64_t n = item_count(y);
    if (n < 2 || y->atoms == 0 || !(y->type & NUMERIC)) return general_insert(y, self);
    const AtomicRow* row = atomic_row_of(id_of(operand_of(self)));
    if (!row) return general_insert(y, self);
    if (y->type == BOOL) return boolean_insert(y, self, *row);
    const AtomicSlot& slot = row->slots[insert_slot_of(y->type)];
    if (slot.flags & RESULT_BOOL) return general_insert(y, self);  // =/ 1 2 2
    int64_t k = atoms_per_item(y, n);
    Mark m = temp_mark();
    if (y->rank == 1) {
        Array* r = fast_list_insert(row->id, y);
        if (r) return r;
    }
    Array* w = convert_type(y, argument_type_of(slot.flags));
    if (!w) return nullptr;
    if (!fold_in_place(w, n, k, slot.run))
        return keep_result(error_pending() ? nullptr : general_insert(y, self), m);
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(post_process(last_item(w, n, k), slot.flags), m);
}

// ,/ y: the first two axes of y made one; the atoms are copied once.
static Array* ravel_join_insert(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank < 2) return copy_array(y);
    if (y->shape[0] == 0) return general_insert(y, self);  // the identity function
    int64_t joined = int64_t(y->shape[0]) * y->shape[1];
    if (joined > INT32_MAX) return signal_error(LIMIT_ERROR);
    std::vector<int32_t> shape(y->shape + 1, y->shape + y->rank);
    shape[0] = int32_t(joined);
    Array* r = new_array(y->type, y->atoms, y->rank - 1, shape.data());
    if (r) std::memcpy(atoms_of(r), atoms_of(y), size_t(y->atoms) * atom_size(y->type));
    return r;
}

// x u/ y: u applied to each cell of x of u's left rank against the whole of y.
static Array* table(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Array* u = operand_of(self);
    int lu = lrank_of(u);
    if (is_atomic_primitive(u)) return atomic_dyad_ranked(x, y, id_of(u), lu, UNBOUNDED);
    int kl = effective_rank(x->rank, lu);
    if (kl < x->rank) return rank_dyad(x, y, u, kl, UNBOUNDED, function_of(u)->dyad);
    return function_of(u)->dyad(x, y, u);
}

// u/ (verb u): insert and table; m/ (noun m): the gerund insert, m evoked with 3.
Array* insert_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (is_noun(u)) {
        Mark m = temp_mark();
        Array* three = scalar_int(3);
        return keep_result(three ? evoke_gerund(u, three, nullptr) : nullptr, m);
    }
    if (u->type != VERB) return signal_error(DOMAIN_ERROR);
    MonadRoutine monad = general_insert;
    if (id_of(u) == ID_APPEND && function_of(u)->monad == ravel) monad = ravel_join_insert;
    else if (is_atomic_primitive(u)) monad = atomic_insert;
    return make_function({.id = ID_INSERT, .type = VERB, .monad = monad, .dyad = table, .f = u,
                          .mrank = UNBOUNDED, .lrank = UNBOUNDED, .rrank = UNBOUNDED});
}

// ---- u\ y: prefix, x u\ y: infix ----------------------------------------------------

// One prefix: u on the first x items of y (x a one-atom cell).
static Array* prefix_cell(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    Array* u = operand_of(self);
    return keep_result(apply_monad(piece_of(y, 0, integer_atom(x, 0)), u), m);
}

// u\ y: u on each prefix of y, as (u @ {.) with the n-by-1 table 1, 2, ..., n.
static Array* general_prefix(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* lengths = counting_column(item_count(y), 1);
    return keep_result(rank_dyad(lengths, y, self, 1, UNBOUNDED, prefix_cell), m);
}

// The list 1, -1, 1, -1, ... of n atoms.
static Array* alternating_signs(int64_t n) {
    Array* s = new_array(INT, n, 1, nullptr);
    if (s)
        for (int64_t i = 0; i < n; ++i) int_atoms(s)[i] = (i & 1) ? -1 : 1;
    return s;
}

static bool has_zero_atom(Array* y) {
    switch (y->type) {
    case BOOL: return first_of(bool_atoms(y), y->atoms, 0) < y->atoms;
    case INT:
        for (int64_t i = 0; i < y->atoms; ++i)
            if (int_atoms(y)[i] == 0) return true;
        return false;
    case FLOAT:
        for (int64_t i = 0; i < y->atoms; ++i)
            if (float_atoms(y)[i] == 0) return true;
        return false;
    case COMPLEX:
        for (int64_t i = 0; i < y->atoms; ++i)
            if (complex_atoms(y)[i].re == 0 && complex_atoms(y)[i].im == 0) return true;
        return false;
    default: return false;
    }
}

// Left-to-right running folds of one list for the common associative verbs, in place on
// the converted copy w; false when the verb has none here.
static bool fast_list_scan(uint8_t id, Array* w) {
    int64_t n = w->atoms;
    if (w->type == INT && (id == ID_MINIMUM || id == ID_MAXIMUM)) {
        int32_t* a = int_atoms(w);
        if (id == ID_MINIMUM)
            for (int64_t i = 1; i < n; ++i) a[i] = a[i] < a[i - 1] ? a[i] : a[i - 1];
        else
            for (int64_t i = 1; i < n; ++i) a[i] = a[i] > a[i - 1] ? a[i] : a[i - 1];
        return true;
    }
    if (w->type != FLOAT) return false;
    double* a = float_atoms(w);
    switch (id) {
    case ID_PLUS: for (int64_t i = 1; i < n; ++i) a[i] = a[i - 1] + a[i]; return true;
    case ID_TIMES:
        for (int64_t i = 1; i < n; ++i) a[i] = (a[i - 1] == 0 || a[i] == 0) ? 0 : a[i - 1] * a[i];
        return true;
    case ID_MINIMUM: for (int64_t i = 1; i < n; ++i) a[i] = a[i] < a[i - 1] ? a[i] : a[i - 1]; return true;
    case ID_MAXIMUM: for (int64_t i = 1; i < n; ++i) a[i] = a[i] > a[i - 1] ? a[i] : a[i - 1]; return true;
    default: return false;
    }
}

// +/\ of an INT list: running sums in 64 bits, INT when every one fits, else FLOAT.
static Array* running_int_sums(Array* y) {
    int64_t n = y->atoms;
    const int32_t* a = int_atoms(y);
    Array* r = new_array(INT, n, y->rank, y->shape);
    if (!r) return nullptr;
    int32_t* z = int_atoms(r);
    int64_t s = 0;
    bool wide = false;
    for (int64_t i = 0; i < n; ++i) {
        s += a[i];
        z[i] = int32_t(s);
        wide |= s != int64_t(int32_t(s));
    }
    if (!wide) return r;
    Array* f = new_array(FLOAT, n, y->rank, y->shape);
    if (!f) return nullptr;
    double* d = float_atoms(f);
    s = 0;
    for (int64_t i = 0; i < n; ++i) {
        s += a[i];
        d[i] = double(s);
    }
    return f;
}

static Array* scan_by_row(Array* y, Array* self, const AtomicRow& row);

// (g/)\ y with y BOOL: closed forms for lists, running sums for + and alternating sums for
// -, else the slot-0 routine in place, column by column closed forms, or the FLOAT scan.
static Array* boolean_prefix(Array* y, Array* self, const AtomicRow& row) {
    Mark m = temp_mark();
    int64_t n = item_count(y), k = atoms_per_item(y, n);
    const uint8_t* a = bool_atoms(y);
    int b = row.boolean_function;
    if (k == 1 && has_closed_form(b)) {
        Array* r = new_array(BOOL, n, y->rank, y->shape);
        if (r) boolean_prefix_scan(b, a, n, bool_atoms(r));
        return r;
    }
    if (row.id == ID_PLUS || row.id == ID_MINUS) {  // item i is the sum of items 0..i, signed for -
        Array* r = new_array(INT, y->atoms, y->rank, y->shape);
        if (!r) return nullptr;
        int32_t* z = int_atoms(r);
        for (int64_t j = 0; j < k; ++j) z[j] = a[j];
        for (int64_t i = 1; i < n; ++i) {
            const uint8_t* item = a + i * k;
            int32_t* prev = z + (i - 1) * k;
            int32_t* cur = z + i * k;
            if (row.id == ID_PLUS || !(i & 1))
                for (int64_t j = 0; j < k; ++j) cur[j] = prev[j] + item[j];
            else
                for (int64_t j = 0; j < k; ++j) cur[j] = prev[j] - item[j];
        }
        return r;
    }
    const AtomicSlot& slot = row.slots[0];
    if (!(slot.flags & RESULT_BOOL)) {
        Array* f = convert_type(y, FLOAT);
        return keep_result(f ? scan_by_row(f, self, row) : nullptr, m);
    }
    Array* w = copy_array(y);
    if (!w) return nullptr;
    uint8_t* z = bool_atoms(w);
    if (slot.flags & ASSOCIATIVE) {
        for (int64_t i = 1; i < n; ++i) slot.run(z + (i - 1) * k, z + i * k, z + i * k, k, LOCKSTEP);
    } else if (has_closed_form(b)) {  // each atom position of the items on its own
        Array* columns = new_array(BOOL, 2 * n, 1, nullptr);  // a column, then its scan
        if (!columns) return keep_result(nullptr, m);
        uint8_t* column = bool_atoms(columns);
        uint8_t* scanned = column + n;
        for (int64_t j = 0; j < k; ++j) {
            for (int64_t i = 0; i < n; ++i) column[i] = a[i * k + j];
            boolean_prefix_scan(b, column, n, scanned);
            for (int64_t i = 0; i < n; ++i) z[i * k + j] = scanned[i];
        }
    } else {
        return keep_result(general_prefix(y, self), m);
    }
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(w, m);
}

// The atomic prefix scan of a numeric y with at least two items and an atom.
static Array* scan_by_row(Array* y, Array* self, const AtomicRow& row) {
    if (y->type == BOOL) return boolean_prefix(y, self, row);
    Mark m = temp_mark();
    int64_t n = item_count(y), k = atoms_per_item(y, n);
    if (row.id == ID_MINUS || row.id == ID_DIVIDE) {
        // -/\ y is +/\ of y times 1 _1 1 ...; %/\ y is */\ of y to the powers 1 _1 1 ...,
        // which holds only when no atom is 0
        if (row.id == ID_DIVIDE && has_zero_atom(y)) return general_prefix(y, self);
        Array* s = alternating_signs(n);
        Array* t = row.id == ID_MINUS ? atomic_dyad(s, y, ID_TIMES) : atomic_dyad(y, s, ID_POWER);
        if (!t) return keep_result(nullptr, m);
        const AtomicRow* other = atomic_row_of(row.id == ID_MINUS ? ID_PLUS : ID_TIMES);
        return keep_result(scan_by_row(t, self, *other), m);
    }
    const AtomicSlot& slot = row.slots[insert_slot_of(y->type)];
    if (!(slot.flags & ASSOCIATIVE)) return general_prefix(y, self);
    if (k == 1 && y->type == INT && row.id == ID_PLUS) return running_int_sums(y);
    Array* w = convert_type(y, argument_type_of(slot.flags));
    if (!w) return nullptr;
    if (!(k == 1 && fast_list_scan(row.id, w))) {
        size_t size = atom_size(w->type), bytes = size_t(k) * size;
        uint8_t* z = atoms_of(w);
        int64_t since_poll = 0;
        for (int64_t i = 1; i < n; ++i) {
            uint8_t* cur = z + size_t(i) * bytes;
            if (!run_atoms(slot.run, cur - bytes, cur, cur, k, LOCKSTEP, size, size, size))
                return keep_result(error_pending() ? nullptr : general_prefix(y, self), m);
            if ((since_poll += k) >= PIECE_ATOMS) {
                since_poll = 0;
                if (poll_interrupt()) return keep_result(nullptr, m);
            }
        }
    }
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(post_process(w, slot.flags), m);
}

// (g/)\ y for an atomic primitive g.
static Array* atomic_prefix(Array* y, Array* self) {
    if (!y) return nullptr;
    const AtomicRow* row = row_under_insert(operand_of(self));
    if (!row || item_count(y) < 2 || y->atoms == 0 || !(y->type & NUMERIC)) return general_prefix(y, self);
    return scan_by_row(y, self, *row);
}

// One infix: u on the piece given by the (start, length) pair x.
static Array* infix_cell(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(apply_monad(piece_of(y, integer_atom(x, 0), integer_atom(x, 1)), operand_of(self)), m);
}

// Starts and lengths of the infixes of x (one integer) over n items: overlapping pieces
// of x items for x >= 0, consecutive pieces of |x| items (the last may be shorter) for x < 0.
static Array* infix_table(int64_t x, int64_t n) {
    int64_t a = x < 0 ? -x : x;
    int64_t q = x < 0 ? (n + a - 1) / a : (n + 1 - x > 0 ? n + 1 - x : 0);
    int32_t shape[2] = {int32_t(q), 2};
    Array* t = new_array(INT, 2 * q, 2, shape);
    if (!t) return nullptr;
    int32_t* p = int_atoms(t);
    for (int64_t i = 0; i < q; ++i) {
        int64_t start = x < 0 ? i * a : i;
        p[2 * i] = int32_t(start);
        p[2 * i + 1] = int32_t(a < n - start ? a : n - start);
    }
    return t;
}

// The one integer x of an infix or outfix; false after "domain error".
static bool infix_count(Array* x, int64_t* value) {
    Mark m = temp_mark();
    Array* i = to_int(x);
    if (!i) return false;
    *value = int_atoms(i)[0];
    pop_to(m);
    return true;
}

// x u\ y: u on each infix of y; left rank 0.
static Array* infix(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    if (x->rank > 0) return rank_dyad(x, y, self, 0, UNBOUNDED, infix);
    int64_t v;
    if (!infix_count(x, &v)) return nullptr;
    Mark m = temp_mark();
    Array* t = infix_table(v, item_count(y));
    return keep_result(rank_dyad(t, y, self, 1, UNBOUNDED, infix_cell), m);
}

// u\ (verb u): prefix and infix; m\ (noun m): the train m evoked with 6.
Array* prefix_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (is_noun(u)) {
        Mark m = temp_mark();
        Array* six = scalar_int(6);
        return keep_result(six ? evoke_gerund(u, six, nullptr) : nullptr, m);
    }
    if (u->type != VERB) return signal_error(DOMAIN_ERROR);
    MonadRoutine monad = row_under_insert(u) ? atomic_prefix : general_prefix;
    return make_function({.id = ID_PREFIX, .type = VERB, .monad = monad, .dyad = infix, .f = u,
                          .mrank = UNBOUNDED, .rrank = UNBOUNDED});
}

// ---- u\. y: suffix, x u\. y: outfix --------------------------------------------------

// One suffix: u on y without its first x items.
static Array* suffix_cell(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    int64_t n = item_count(y), k = integer_atom(x, 0);
    return keep_result(apply_monad(piece_of(y, k, n - k), operand_of(self)), m);
}

// u\. y: u on each suffix of y, as (u @ }.) with the n-by-1 table 0, 1, ..., n-1.
static Array* general_suffix(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* counts = counting_column(item_count(y), 0);
    return keep_result(rank_dyad(counts, y, self, 1, UNBOUNDED, suffix_cell), m);
}

// (g/)\. y for an atomic primitive g: each suffix's result is item i g the next one's.
static Array* atomic_suffix(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* u = operand_of(self);
    const AtomicRow* row = row_under_insert(u);
    int64_t n = item_count(y);
    if (!row || n < 2 || !(y->type & NUMERIC)) return general_suffix(y, self);
    Mark m = temp_mark();
    int64_t k = atoms_per_item(y, n);
    const AtomicSlot& slot = row->slots[insert_slot_of(y->type)];
    if (y->type != BOOL && (slot.flags & RESULT_BOOL)) {
        // boolean results cannot accumulate in y's type: the dyad, one suffix at a time
        Array* g = function_of(u)->f;
        Array* results = new_array(BOXED, n, 1, nullptr);
        Array* acc = item_of(y, n - 1, k);
        Array* scratch = new_item(y, k);
        if (!results || !acc || !scratch) return keep_result(nullptr, m);
        box_atoms(results)[n - 1] = acc;
        size_t bytes = size_t(k) * atom_size(y->type);
        for (int64_t i = n - 2; i >= 0; --i) {
            std::memcpy(atoms_of(scratch), atoms_of(y) + size_t(i) * bytes, bytes);
            acc = function_of(g)->dyad(scratch, acc, g);
            if (acc == scratch) acc = copy_array(acc);
            if (!acc) return keep_result(nullptr, m);
            box_atoms(results)[i] = acc;
        }
        return keep_result(open(results, nullptr), m);
    }
    Array* w = convert_type(y, argument_type_of(slot.flags));
    if (!w) return nullptr;
    size_t bytes = size_t(k) * atom_size(w->type);
    uint8_t* z = atoms_of(w);
    for (int64_t i = n - 2; i >= 0; --i) {
        uint8_t* cur = z + size_t(i) * bytes;
        if (!slot.run(cur, cur + bytes, cur, k, LOCKSTEP)) return keep_result(general_suffix(y, self), m);
    }
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(post_process(w, slot.flags), m);
}

// One outfix: u on the items of y that the mask row x keeps.
static Array* outfix_cell(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(apply_monad(copy(x, y, nullptr), operand_of(self)), m);
}

// x u\. y: u on y with each infix of x removed; left rank 0. Row i of the mask has zeros
// exactly at the items of infix i.
static Array* outfix(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    if (x->rank > 0) return rank_dyad(x, y, self, 0, UNBOUNDED, outfix);
    int64_t v;
    if (!infix_count(x, &v)) return nullptr;
    Mark m = temp_mark();
    int64_t n = item_count(y);
    Array* t = infix_table(v, n);
    if (!t) return nullptr;
    int64_t q = t->shape[0];
    if (q * n > INT32_MAX) return keep_result(signal_error(LIMIT_ERROR), m);
    int32_t shape[2] = {int32_t(q), int32_t(n)};
    Array* mask = new_array(BOOL, q * n, 2, shape);
    if (!mask) return keep_result(nullptr, m);
    uint8_t* b = bool_atoms(mask);
    std::memset(b, 1, size_t(q * n));
    for (int64_t i = 0; i < q; ++i) std::memset(b + i * n + int_atoms(t)[2 * i], 0, size_t(int_atoms(t)[2 * i + 1]));
    return keep_result(rank_dyad(mask, y, self, 1, UNBOUNDED, outfix_cell), m);
}

// u\. (verb u): suffix and outfix. domain error: a noun operand.
Array* suffix_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (u->type != VERB) return signal_error(DOMAIN_ERROR);  // m\.
    MonadRoutine monad = row_under_insert(u) ? atomic_suffix : general_suffix;
    return make_function({.id = ID_SUFFIX, .type = VERB, .monad = monad, .dyad = outfix, .f = u,
                          .mrank = UNBOUNDED, .rrank = UNBOUNDED});
}

// ---- u/. y: oblique, x u/. y: key -----------------------------------------------------

// u/. y: u on each diagonal of y (the cells of rank two less than y, along lines of
// constant row + column), in order of that sum; each diagonal runs down the rows.
static Array* oblique(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* u = operand_of(self);
    int64_t rows = y->rank >= 2 ? y->shape[0] : 1;
    int64_t w = y->rank >= 2 ? y->shape[1] : y->rank == 1 ? y->shape[0] : 1;
    int cell_rank = y->rank >= 2 ? y->rank - 2 : 0;
    const int32_t* cell_shape = y->shape + (y->rank - cell_rank);
    int64_t cell_atoms = bounded_product(cell_rank, cell_shape);
    int32_t shape[MAX_RANK + 1];
    std::copy(cell_shape, cell_shape + cell_rank, shape + 1);
    if (rows == 0 || w == 0) {  // no diagonals: u on an empty list, in an empty frame
        Array* z = apply_monad(new_array(BOOL, 0, 1, nullptr), u);
        if (!z) return keep_result(nullptr, m);
        if (z->rank + 1 > MAX_RANK) return keep_result(signal_error(LIMIT_ERROR), m);
        shape[0] = 0;
        std::copy(z->shape, z->shape + z->rank, shape + 1);
        return keep_result(new_array(z->type, 0, z->rank + 1, shape), m);
    }
    int64_t count = rows + w - 1;
    Array* results = new_array(BOXED, count, 1, nullptr);
    if (!results) return nullptr;
    size_t size = atom_size(y->type), bytes = size_t(cell_atoms) * size;
    for (int64_t d = 0; d < count; ++d) {
        int64_t first = d < w ? 0 : d - w + 1;
        int64_t last = d < rows ? d : rows - 1;
        shape[0] = int32_t(last - first + 1);
        Array* diagonal = new_array(y->type, shape[0] * cell_atoms, cell_rank + 1, shape);
        if (!diagonal) return keep_result(nullptr, m);
        for (int64_t i = first; i <= last; ++i)
            std::memcpy(atoms_of(diagonal) + size_t(i - first) * bytes,
                        atoms_of(y) + size_t(i * w + (d - i)) * bytes, bytes);
        Array* z = apply_monad(diagonal, u);
        if (!z) return keep_result(nullptr, m);
        box_atoms(results)[d] = z;
    }
    return keep_result(assemble_results(results), m);
}

// The range of values of a BOOL, CHAR or INT list x when it spans no more than
// max(n, 65536) values (so a table indexed by value is no bigger than the list); false
// otherwise. Integers compare exactly, so equal values are equal items.
static bool small_range(Array* x, int64_t* low, int64_t* high) {
    if (x->rank != 1 || !(x->type & (BOOL | CHAR | INT))) return false;
    int64_t n = x->atoms;
    *low = 0, *high = x->type == BOOL ? 1 : 255;
    if (x->type != INT) return true;
    const int32_t* a = int_atoms(x);
    int32_t lo = n ? a[0] : 0, hi = lo;
    for (int64_t i = 0; i < n; ++i) {
        lo = a[i] < lo ? a[i] : lo;
        hi = a[i] > hi ? a[i] : hi;
    }
    *low = lo, *high = hi;
    return int64_t(hi) - lo < (n > 65536 ? n : 65536);
}

// first[v - low] = position of the first v in a[0..n-1], class[i] = first[a[i] - low].
template <typename T>
static void first_positions(const T* a, int64_t n, int64_t low, int32_t* first, int32_t* classes) {
    for (int64_t i = 0; i < n; ++i) {
        int32_t& f = first[int64_t(a[i]) - low];
        if (f < 0) f = int32_t(i);
        classes[i] = f;
    }
}

// count[v - low] = number of v in a[0..n-1]; seen gets each value - low at its first
// occurrence (as many slots as atoms or values suffice). The number of distinct values.
template <typename T>
static int64_t value_counts(const T* a, int64_t n, int64_t low, int32_t* count, int32_t* seen) {
    int64_t k = 0;
    for (int64_t i = 0; i < n; ++i) {
        int64_t v = int64_t(a[i]) - low;
        if (count[v]++ == 0) seen[k++] = int32_t(v);
    }
    return k;
}

// A TempStack INT list of n atoms, each set to v; null after "ws full".
static Array* new_int_list(int64_t n, int32_t v) {
    Array* r = new_array(INT, n, 1, nullptr);
    if (r) std::fill(int_atoms(r), int_atoms(r) + n, v);
    return r;
}

// x i. x for a list of small range: one pass through a table of first positions. Null,
// with no error, when x is not such a list.
static Array* small_range_classes(Array* x) {
    int64_t low, high;
    if (!small_range(x, &low, &high)) return nullptr;
    int64_t n = x->atoms;
    Mark m = temp_mark();
    Array* r = new_array(INT, n, 1, nullptr);
    Array* first = new_int_list(high - low + 1, -1);
    if (!r || !first) return keep_result(nullptr, m);
    if (x->type == INT) first_positions(int_atoms(x), n, low, int_atoms(first), int_atoms(r));
    else first_positions(atoms_of(x), n, low, int_atoms(first), int_atoms(r));
    return keep_result(r, m);
}

// x #/. y for x a list of small range: the count of each value, in order of first
// occurrence. Null, with no error, when x is not such a list.
static Array* small_range_counts(Array* x) {
    int64_t low, high;
    if (!small_range(x, &low, &high)) return nullptr;
    int64_t n = x->atoms;
    Mark m = temp_mark();
    Array* count = new_int_list(high - low + 1, 0);
    Array* seen = new_array(INT, std::min(n, high - low + 1), 1, nullptr);  // in order of first occurrence
    if (!count || !seen) return keep_result(nullptr, m);
    int32_t* c = int_atoms(count);
    int64_t k = x->type == INT ? value_counts(int_atoms(x), n, low, c, int_atoms(seen))
                               : value_counts(atoms_of(x), n, low, c, int_atoms(seen));
    Array* r = new_array(INT, k, 1, nullptr);
    if (r)
        for (int64_t g = 0; g < k; ++g) int_atoms(r)[g] = c[int_atoms(seen)[g]];
    return keep_result(r, m);
}

// x u/. y: u on the groups of items of y whose items of x are equal, the groups in order
// of first occurrence in x, each in the order of y. The grade of the classes is a stable
// counting sort, since every class is the index of an item of x. length error: x and y
// differ in items.
static Array* key(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    int64_t n = item_count(x);
    if (n != item_count(y)) return signal_error(LENGTH_ERROR);  // 'ab' </. 1 2 3
    Mark m = temp_mark();
    Array* u = operand_of(self);
    bool counting = n > 0 && u->type == VERB && id_of(u) == ID_TALLY && function_of(u)->monad == tally;
    if (counting) {
        Array* r = small_range_counts(x);
        if (r || error_pending()) return keep_result(r, m);
    }
    Array* classes = small_range_classes(x);
    if (!classes && !error_pending()) classes = self_index(x);
    if (!classes) return keep_result(nullptr, m);
    const int32_t* c = int_atoms(classes);
    Array* starts = new_int_list(n + 1, 0);  // counts, then starting positions
    if (!starts) return keep_result(nullptr, m);
    int32_t* start = int_atoms(starts);
    for (int64_t i = 0; i < n; ++i) ++start[c[i] + 1];
    if (counting) {  // #/.: the group sizes, the classes in order of first occurrence
        int64_t groups = 0;
        for (int64_t i = 0; i < n; ++i) groups += c[i] == i;
        Array* r = new_array(INT, groups, 1, nullptr);
        if (!r) return keep_result(nullptr, m);
        int64_t g = 0;
        for (int64_t i = 0; i < n; ++i)
            if (c[i] == i) int_atoms(r)[g++] = start[i + 1];
        return keep_result(r, m);
    }
    for (int64_t i = 0; i < n; ++i) start[i + 1] += start[i];
    Array* order = new_array(INT, n, 1, nullptr);
    Array* frets = new_array(BOOL, n, 1, nullptr);
    if (!order || !frets) return keep_result(nullptr, m);
    for (int64_t i = 0; i < n; ++i) int_atoms(order)[start[c[i]]++] = int32_t(i);
    for (int64_t i = 0; i < n; ++i)  // a new group begins where the sorted class changes
        bool_atoms(frets)[i] = i == 0 || c[int_atoms(order)[i]] != c[int_atoms(order)[i - 1]];
    Array* sorted = select_cells(order, y, 1);
    return keep_result(cut_by_frets(frets, sorted, u, 1), m);
}

// u/. (verb u): oblique and key; m/. (noun m): the gerund append, m evoked with 0.
Array* oblique_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (is_noun(u)) return evoke_gerund(u, zero, nullptr);
    if (u->type != VERB) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_OBLIQUE, .type = VERB, .monad = oblique, .dyad = key, .f = u,
                          .mrank = UNBOUNDED, .lrank = UNBOUNDED, .rrank = UNBOUNDED});
}

}  // namespace zu

#pragma GCC pop_options
