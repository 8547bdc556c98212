// verbs/random.cpp: roll and deal (?) with the generator they share, the constant verbs
// _: and 0: to 9:, and the identity verbs [ and ].
// The generator is the minimal standard one: s becomes 16807 × s mod 2^31 - 1, exactly
// in doubles since the product stays below 2^46.
#include "verbs/random.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/names.h"
#include "exec/rank.h"

namespace zu {

// The generator's state between calls; the seed service of the foreign conjunction reads
// and sets it. A call that fails leaves it as it was.
int32_t random_seed = 16807;

constexpr double MODULUS = 2147483647.0;  // 2^31 - 1

// 16807 × s mod 2^31 - 1 in integers: 2^31 is 1 modulo 2^31 - 1, so the product's bits
// above 31 are added to its low 31 bits, and one subtraction at most brings it into range.
static double next_random(double* s) {
    uint64_t p = uint64_t(*s) * 16807u;
    p = (p & 0x7FFFFFFFu) + (p >> 31);
    if (p >= 0x7FFFFFFFu) p -= 0x7FFFFFFFu;
    *s = double(p);
    return *s;
}

// Atoms made between two polls for a break: long runs answer an interrupt at once.
constexpr int32_t POLL_BLOCK = 1 << 16;

// ---- ? ------------------------------------------------------------------------------
// ? y: a random integer in 0 .. k-1 for each atom k of y; a BOOL array when every atom is
// 2; rank unbounded. domain error: an atom that is not an integer, or below 1.
Array* roll(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* k = to_int(y);
    if (!k) return keep_result(nullptr, m);
    const int32_t* limit = int_atoms(k);
    int32_t n = k->atoms;
    bool all_two = true;
    for (int32_t i = 0; i < n; ++i) {
        if (limit[i] < 1) return keep_result(signal_error(DOMAIN_ERROR), m);  // ? 0
        all_two &= limit[i] == 2;
    }
    double s = random_seed;
    Array* r;
    r = new_array(all_two ? BOOL : INT, n, y->rank, y->shape);
    if (!r) return keep_result(nullptr, m);
    for (int32_t start = 0; start < n; start += POLL_BLOCK) {
        if (!poll_break()) return keep_result(nullptr, m);  // the seed stays as it was
        int32_t end = n - start > POLL_BLOCK ? start + POLL_BLOCK : n;
        if (all_two) {  // the upper half of the range gives 1
            for (int32_t i = start; i < end; ++i) bool_atoms(r)[i] = next_random(&s) > MODULUS / 2;
        } else {
            for (int32_t i = start; i < end; ++i)
                int_atoms(r)[i] = int32_t(std::floor(next_random(&s) * limit[i] / MODULUS));
        }
    }
    random_seed = int32_t(s);
    return keep_result(r, m);
}

// x ? y: x distinct integers drawn from 0 .. y-1, by exchanges in the list y-1, y-2, .., 0
// (position i with a random later one); ranks 0 0. domain error: x below 0 or above y.
Array* deal(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank || y->rank) return rank_dyad(x, y, self, 0, 0, deal);
    Mark m = temp_mark();
    Array* xi = to_int(x);
    Array* yi = to_int(y);
    if (!xi || !yi) return keep_result(nullptr, m);
    int32_t count = int_atoms(xi)[0], range = int_atoms(yi)[0];
    if (count < 0 || count > range) return keep_result(signal_error(DOMAIN_ERROR), m);  // 4 ? 3
    Array* r = new_array(INT, count, 1, nullptr);
    if (!r) return keep_result(nullptr, m);
    int32_t* out = int_atoms(r);
    double s = random_seed;
    // Position p of the list holds range-1-p until an exchange moves another value there.
    auto draw = [&](int32_t i) {
        return int32_t(std::floor(next_random(&s) * double(range - i) / 2147483648.0));
    };
    if (count >= range / 8) {
        Array* list = int_range(range, range - 1, -1);
        if (!list) return keep_result(nullptr, m);
        int32_t* p = int_atoms(list);
        for (int32_t i = 0; i < count; ++i) {
            if (i % POLL_BLOCK == 0 && !poll_break()) return keep_result(nullptr, m);
            int32_t j = i + draw(i);
            int32_t t = p[i];
            p[i] = p[j];
            p[j] = t;
        }
        if (!copy_bytes(out, p, size_t(count) * 4)) return keep_result(nullptr, m);
    } else {
        // Few draws from a long range: only the positions an exchange has moved a value to
        // are kept, in a hash table of (position, value) pairs with linear probing, so that
        // 1 ? 2000000000 needs one entry and not the list of all y values.
        int64_t slots = 4;
        while (slots < 2 * int64_t(count)) slots *= 2;
        Array* table = new_array(INT, 2 * slots, 1, nullptr);
        if (!table) return keep_result(nullptr, m);
        int32_t* moved = int_atoms(table);
        std::fill(moved, moved + 2 * slots, -1);  // no position is negative
        auto slot_of = [&](int32_t position) {
            int64_t h = int64_t((uint32_t(position) * 2654435761u) & uint32_t(slots - 1));
            while (moved[2 * h] != -1 && moved[2 * h] != position) h = (h + 1) & (slots - 1);
            return moved + 2 * h;
        };
        for (int32_t i = 0; i < count; ++i) {
            if (i % POLL_BLOCK == 0 && !poll_break()) return keep_result(nullptr, m);
            int32_t j = i + draw(i);
            int32_t* at_i = slot_of(i);
            int32_t vi = at_i[0] == i ? at_i[1] : range - 1 - i;
            int32_t* at_j = slot_of(j);
            out[i] = at_j[0] == j ? at_j[1] : range - 1 - j;
            at_j[0] = j;
            at_j[1] = vi;
        }
    }
    random_seed = int32_t(s);
    return keep_result(r, m);
}

// ---- [ and ] ------------------------------------------------------------------------
// [ y and ] y: a copy of y (a cell routine may not hand back its scratch cell).
Array* same_monad(Array* y, Array* self) { return copy_array(y); }

// x [ y: a copy of x.
Array* left(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return copy_array(x);
}

// x ] y: a copy of y.
Array* right(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return copy_array(y);
}

// ---- _: and 0: to 9: ------------------------------------------------------------------
// The value of the constant verb of the record's id: infinity for _:, BOOL 0 and 1 for 0:
// and 1:, INT 2 to 9 for the others. The arguments' values are never looked at.
static Array* constant_of(Array* self) {
    if (!self) return signal_error(DOMAIN_ERROR);  // no record says which constant
    uint8_t id = id_of(self);
    if (id == ID_INFINITY) return infinity;
    if (id == ID_CONSTANT_0) return zero;
    if (id == ID_CONSTANT_1) return one;
    if (id > ID_CONSTANT_1 && id <= ID_CONSTANT_9) return scalar_int(id - ID_CONSTANT_0);
    return signal_error(DOMAIN_ERROR);
}

// _: y, 0: y .. 9: y: the constant; rank unbounded.
Array* constant_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    return constant_of(self);
}

// x _: y, x 0: y .. x 9: y: the constant; ranks unbounded.
Array* constant_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return constant_of(self);
}

}  // namespace zu
