// atomic/atomic_table.cpp: the atomic-verb table and its byte map, and the drivers that
// apply a row: the dyad (working type, conversion, agreement, post-processing), the
// agreement of frames and cells at any signed ranks, and the monad loop.
// The run routines get whole runs of atoms, so each pair of cells costs one call.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include "atomic/atomic.h"
#include "atomic/atomic_table.h"
#include "atomic/machine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"

namespace zu {

namespace {
constexpr uint32_t B = ARG_BOOL, I = ARG_INT, F = ARG_FLOAT;
constexpr uint32_t RB = RESULT_BOOL, RI = RESULT_INT, RF = RESULT_FLOAT;
constexpr uint32_t AS = ASSOCIATIVE;
}  // namespace

// Slots 0 and 1 serve insert and the scans over BOOL and INT arguments; 2 and 3 serve
// FLOAT and COMPLEX for both uses; 4 and 5 are the dyad's BOOL and INT working types.
// Slot 5 of + - * has an overflow-checked INT routine in front of its INT-to-FLOAT one.
// Every slot of o. returns FLOAT when every result is nearly real, complex arguments
// included: 9 o. 3j4 is the FLOAT 3 and +. 3j4 the FLOAT list 3 4.
//  id  bool  slot 0                    slot 1                           slot 2                     slot 3                      slot 4                    slot 5
constexpr AtomicRow atomic_rows[ATOMIC_ROW_COUNT] = {
    {0, 0, {}},
    {ID_BINOMIAL, 13, {{less_equal_bool, B | RB}, {binomial_float, F | RF | TO_INT}, {binomial_float, F | RF},
                {binomial_complex, 0}, {less_equal_bool, B | RB}, {binomial_float, F | RF | TO_INT}}},
    {ID_DIVIDE, 0, {{divide_float, F | RF}, {divide_float, F | RF}, {divide_float, F | RF},
               {divide_complex, 0}, {divide_bool, B | RF}, {divide_int, I | RF}}},
    {ID_TIMES, 1, {{and_bool, B | RB | AS}, {times_float, F | RF | TO_INT | AS}, {times_float, F | RF | AS},
               {times_complex, AS}, {and_bool, B | RB},
               {times_int_float, I | RF | TO_INT, times_int_checked}}},
    {ID_PLUS, 0, {{add_int_checked, I | RI | AS}, {add_float, F | RF | TO_INT | AS}, {add_float, F | RF | AS},
               {add_complex, AS}, {add_bool, B | RI}, {add_int_float, I | RF | TO_INT, add_int_checked}}},
    {ID_MINUS, 0, {{subtract_int_checked, I | RI}, {subtract_float, F | RF | TO_INT}, {subtract_float, F | RF},
               {subtract_complex, 0}, {subtract_bool, B | RI},
               {subtract_int_float, I | RF | TO_INT, subtract_int_checked}}},
    {ID_LESS_THAN, 4, {{less_bool, B | RB}, {less_int, I | RB}, {less_float, F | RB}, {less_float, F | RB},
               {less_bool, B | RB}, {less_int, I | RB}}},
    {ID_EQUAL, 9, {{equal_bool, B | RB | AS}, {equal_int, I | RB}, {equal_float, F | RB}, {equal_complex, RB},
               {equal_bool, B | RB}, {equal_int, I | RB}}},
    {ID_GREATER_THAN, 2, {{greater_bool, B | RB}, {greater_int, I | RB}, {greater_float, F | RB},
               {greater_float, F | RB}, {greater_bool, B | RB}, {greater_int, I | RB}}},
    {ID_POWER, 11, {{greater_equal_bool, B | RB}, {power_complex, TO_FLOAT}, {power_complex, TO_FLOAT},
                {power_complex, 0}, {greater_equal_bool, B | RB}, {power_complex, TO_REAL}}},
    {ID_RESIDUE, 4, {{less_bool, B | RB}, {residue_int, I | RI}, {residue_float, F | RF}, {residue_complex, 0},
               {less_bool, B | RB}, {residue_int, I | RI}}},
    {ID_MINIMUM, 1, {{and_bool, B | RB | AS}, {min_int, I | RI | AS}, {min_float, F | RF | AS},
               {min_float, F | RF | AS}, {and_bool, B | RB}, {min_int, I | RI}}},
    {ID_LESS_EQUAL, 13, {{less_equal_bool, B | RB}, {less_equal_int, I | RB}, {less_equal_float, F | RB},
                {less_equal_float, F | RB}, {less_equal_bool, B | RB}, {less_equal_int, I | RB}}},
    {ID_MAXIMUM, 7, {{or_bool, B | RB | AS}, {max_int, I | RI | AS}, {max_float, F | RF | AS},
               {max_float, F | RF | AS}, {or_bool, B | RB}, {max_int, I | RI}}},
    {ID_GREATER_EQUAL, 11, {{greater_equal_bool, B | RB}, {greater_equal_int, I | RB}, {greater_equal_float, F | RB},
                {greater_equal_float, F | RB}, {greater_equal_bool, B | RB}, {greater_equal_int, I | RB}}},
    {ID_GCD, 7, {{or_bool, B | RB | AS}, {gcd_int, I | RI | AS}, {gcd_float, F | RF | AS},
               {gcd_complex, AS}, {or_bool, B | RB}, {gcd_int, I | RI}}},
    {ID_NOR, 8, {{nor_bool, B | RB}, {nor_bool, B | RB}, {nor_bool, B | RB}, {nor_bool, B | RB},
               {nor_bool, B | RB}, {nor_bool, B | RB}}},
    {ID_LCM, 1, {{and_bool, B | RB | AS}, {lcm_float, F | RF | TO_INT | AS}, {lcm_float, F | RF | AS},
               {lcm_complex, AS}, {and_bool, B | RB}, {lcm_int_float, I | RF | TO_INT}}},
    {ID_NAND, 14, {{nand_bool, B | RB}, {nand_bool, B | RB}, {nand_bool, B | RB}, {nand_bool, B | RB},
                {nand_bool, B | RB}, {nand_bool, B | RB}}},
    {ID_NOT_EQUAL, 6, {{not_equal_bool, B | RB | AS}, {not_equal_int, I | RB}, {not_equal_float, F | RB},
               {not_equal_complex, RB}, {not_equal_bool, B | RB}, {not_equal_int, I | RB}}},
    {ID_CIRCLE, 0, {{circle_complex, TO_FLOAT}, {circle_complex, TO_FLOAT}, {circle_complex, TO_FLOAT},
               {circle_complex, TO_FLOAT}, {circle_complex, TO_FLOAT}, {circle_complex, TO_FLOAT}}},
};

static constexpr std::array<uint8_t, 256> make_row_map() {
    std::array<uint8_t, 256> map{};
    for (int r = 1; r < ATOMIC_ROW_COUNT; ++r) map[atomic_rows[r].id] = uint8_t(r);
    return map;
}
constexpr std::array<uint8_t, 256> atomic_row_map = make_row_map();

int atomic_row_of_id(uint8_t id) { return atomic_row_map[id]; }

Array* post_process(Array* z, uint32_t flags) {
    if (!z) return nullptr;
    if (flags & TO_FLOAT) {
        if (z->type != FLOAT) z = convert_if_possible(z, FLOAT);
    } else if (flags & TO_INT) {
        if (z->type != INT) z = demote_fitting_floats(z);
    } else if (flags & TO_REAL) {
        if (z->type != INT) {
            z = convert_if_possible(z, FLOAT);
            if (z && z->type != COMPLEX) z = convert_if_possible(z, INT);
        }
    }
    return z;
}

// ---- runs in pieces ---------------------------------------------------------------------
// The routines that never signal an error: arithmetic without domain errors, power, gcd
// and lcm, the comparisons and the boolean functions. The others (binomial, the circle
// functions) run on this thread only.
static const AtomRun thread_safe_runs[] = {
    add_bool, add_int_checked, add_int_float, add_float, add_complex,
    subtract_bool, subtract_int_checked, subtract_int_float, subtract_float, subtract_complex,
    times_int_checked, times_int_float, times_float, times_complex,
    divide_bool, divide_int, divide_float, divide_complex,
    residue_int, residue_float, residue_complex, min_int, min_float, max_int, max_float,
    power_complex, gcd_int, gcd_float, gcd_complex, lcm_int_float, lcm_float, lcm_complex,
    and_bool, or_bool, nand_bool, nor_bool, less_bool, less_equal_bool, greater_bool,
    greater_equal_bool, equal_bool, not_equal_bool,
    less_int, less_equal_int, greater_int, greater_equal_int, equal_int, not_equal_int,
    less_float, less_equal_float, greater_float, greater_equal_float, equal_float, not_equal_float,
    equal_complex, not_equal_complex,
};

bool runs_on_threads(AtomRun routine) {
    for (AtomRun r : thread_safe_runs)
        if (r == routine) return true;
    return false;
}

bool run_atoms(AtomRun routine, const uint8_t* x, const uint8_t* y, uint8_t* z, int64_t n, int stride,
               size_t xs, size_t ys, size_t zs) {
    if (n < PIECE_ATOMS) return routine(x, y, z, n, stride);
    const size_t xstep = stride == LEFT_FIXED ? 0 : xs, ystep = stride == RIGHT_FIXED ? 0 : ys;
    std::atomic<bool> fits{true};
    auto piece = [&](int64_t first, int64_t count) {
        if (!fits.load(std::memory_order_relaxed)) return;  // the run is redone anyway
        if (!routine(x + first * xstep, y + first * ystep, z + first * zs, count, stride))
            fits.store(false, std::memory_order_relaxed);
    };
    bool whole = runs_on_threads(routine) ? for_pieces(n, piece) : for_pieces_here(n, piece);
    return whole && fits.load() && !error_pending();
}

// ---- agreement ----------------------------------------------------------------------
// Frames agree when the shorter is a prefix of the longer; within a pair of cells, each
// atom of the cell of smaller rank (x's when the ranks are equal) meets the block of
// atoms of the other cell whose index begins with its own.
Array* agree_ranked(Array* x, Array* y, uint32_t result_type, AtomRun routine, int left_rank,
                    int right_rank, bool* overflow) {
    *overflow = false;
    if (!x || !y) return nullptr;
    const int rx = x->rank, ry = y->rank;
    const int kx = effective_rank(rx, left_rank), ky = effective_rank(ry, right_rank);
    const int fx = rx - kx, fy = ry - ky;
    const int common_frame = std::min(fx, fy), common_cell = std::min(kx, ky);
    for (int i = 0; i < common_frame; ++i)
        if (x->shape[i] != y->shape[i]) return signal_error(LENGTH_ERROR);
    for (int i = 0; i < common_cell; ++i)
        if (x->shape[fx + i] != y->shape[fy + i]) return signal_error(LENGTH_ERROR);

    const bool y_long_frame = fy >= fx;  // x's frame is the shorter, or they are equal
    const bool x_short_cell = kx <= ky;
    Array* long_frame = y_long_frame ? y : x;
    Array* long_cell = x_short_cell ? y : x;
    const int frame_rank = std::max(fx, fy), cell_rank = std::max(kx, ky);
    const int cell_start = x_short_cell ? fy : fx;
    int32_t shape[2 * MAX_RANK + 2];
    std::copy(long_frame->shape, long_frame->shape + frame_rank, shape);
    std::copy(long_cell->shape + cell_start, long_cell->shape + cell_start + cell_rank, shape + frame_rank);
    const int rank = frame_rank + cell_rank;
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    const int64_t total = axis_product(rank, shape);
    Array* z = new_array(result_type, total, rank, shape);
    if (!z || total == 0) return z;

    const int64_t c = axis_product(common_frame, long_frame->shape);
    const int64_t mf = axis_product(frame_rank - common_frame, long_frame->shape + common_frame);
    const int64_t cx = axis_product(kx, x->shape + fx), cy = axis_product(ky, y->shape + fy);
    const int64_t nc = x_short_cell ? cx : cy;  // atoms of the shorter cell
    const int64_t mc = (x_short_cell ? cy : cx) / nc;
    const size_t xs = atom_size(x->type), ys = atom_size(y->type), zs = atom_size(result_type);
    const uint8_t* xa = atoms_of(x);
    const uint8_t* ya = atoms_of(y);
    uint8_t* za = atoms_of(z);

    if (mc == 1 && mf == 1) {
        // equal frames and equal cells: one lockstep run over everything
        if (!run_atoms(routine, xa, ya, za, total, LOCKSTEP, xs, ys, zs)) *overflow = true;
    } else if (cx == 1 && cy == 1) {
        // one-atom cells: each atom of the shorter frame against mf atoms of the longer
        for (int64_t i = 0; i < c && !*overflow; ++i) {
            bool ok = y_long_frame ? run_atoms(routine, xa + i * xs, ya + i * mf * ys, za + i * mf * zs, mf,
                                               LEFT_FIXED, xs, ys, zs)
                                   : run_atoms(routine, xa + i * mf * xs, ya + i * ys, za + i * mf * zs, mf,
                                               RIGHT_FIXED, xs, ys, zs);
            if (!ok) *overflow = true;
        }
    } else {
        int64_t since_poll = 0;
        for (int64_t i = 0; i < c && !*overflow; ++i) {
            for (int64_t j = 0; j < mf && !*overflow; ++j) {
                if ((since_poll += nc * mc) >= PIECE_ATOMS) {
                    since_poll = 0;
                    if (poll_interrupt()) return nullptr;
                }
                int64_t px = y_long_frame ? i : i * mf + j;
                int64_t py = y_long_frame ? i * mf + j : i;
                const uint8_t* xc = xa + px * cx * xs;
                const uint8_t* yc = ya + py * cy * ys;
                uint8_t* zc = za + (i * mf + j) * nc * mc * zs;
                bool ok = true;
                if (mc == 1) {
                    ok = routine(xc, yc, zc, nc, LOCKSTEP);
                } else if (x_short_cell) {
                    for (int64_t a = 0; a < nc && ok; ++a)
                        ok = routine(xc + a * xs, yc + a * mc * ys, zc + a * mc * zs, mc, LEFT_FIXED);
                } else {
                    for (int64_t a = 0; a < nc && ok; ++a)
                        ok = routine(xc + a * mc * xs, yc + a * ys, zc + a * mc * zs, mc, RIGHT_FIXED);
                }
                if (!ok) *overflow = true;
            }
        }
    }
    if (error_pending()) return nullptr;
    return z;
}

Array* agree_atomic(Array* x, Array* y, uint32_t result_type, AtomRun routine) {
    bool overflow;
    return agree_ranked(x, y, result_type, routine, 0, 0, &overflow);
}

// ---- the dyad -------------------------------------------------------------------------

// The atom size of a real type, known here without a call.
static inline size_t real_atom_size(uint32_t t) { return t == BOOL ? 1 : t == INT ? 4 : 8; }

// One atom of real type t promoted to a (not below t): the value is exact.
static inline void promote_atom(uint32_t t, const void* atom, uint32_t a, void* out) {
    const uint8_t* p = static_cast<const uint8_t*>(atom);
    if (t == a) {
        if (a == BOOL) *static_cast<uint8_t*>(out) = p[0];
        else if (a == INT) std::memcpy(out, p, 4);
        else std::memcpy(out, p, 8);
    } else if (a == INT) {
        *static_cast<int32_t*>(out) = int32_t(p[0]);  // from BOOL
    } else {
        int32_t i = 0;
        if (t == INT) std::memcpy(&i, p, 4);
        double d = t == BOOL ? double(p[0]) : double(i);
        *static_cast<double*>(out) = d;
    }
}

constexpr uint32_t REAL_TYPES = BOOL | INT | FLOAT;

// Two real atoms x and y of types tx and ty whose slot promotes them to a real argument
// type and writes a real result: the routine runs once on atoms on the C++ stack, and the
// result atom z gets the type the general path would give it. NOT_DONE when the case is
// not one of these and the general path must take it; ATOMS_FAILED after an error.
int scalar_atoms_dyad(const AtomicRow& row, uint32_t tx, const void* x, uint32_t ty, const void* y,
                      uint32_t* type, void* z) {
    const AtomicSlot& slot = row.slots[dyad_slot_of(std::max(tx, ty))];
    const uint32_t a = argument_type_of(slot.flags);
    const uint32_t r = result_type_of(slot.flags);
    if (!(a & REAL_TYPES) || !(r & REAL_TYPES) || (slot.flags & (TO_FLOAT | TO_REAL))) return NOT_DONE;
    if (tx > a || ty > a) return NOT_DONE;  // a demotion, which may fail
    alignas(8) uint8_t xa[8], ya[8], za[8];
    promote_atom(tx, x, a, xa);
    promote_atom(ty, y, a, ya);
    *type = r;
    if (slot.checked && slot.checked(xa, ya, za, 1, LOCKSTEP)) {
        *type = INT;  // fits: the result of run followed by the demotion
    } else if (!slot.run(xa, ya, za, 1, LOCKSTEP)) {
        return NOT_DONE;  // a run routine without a checked partner never reports overflow
    } else if (!slot.checked && (slot.flags & TO_INT) && r == FLOAT) {
        double d;
        std::memcpy(&d, za, sizeof d);
        if (d >= -2147483648.0 && d <= 2147483647.0) {
            int32_t i = int32_t(d);
            std::memcpy(za, &i, sizeof i);
            *type = INT;
        }
    }
    if (error_pending()) return ATOMS_FAILED;
    std::memcpy(z, za, real_atom_size(*type));
    return ATOMS_DONE;
}

// Two scalar arrays of real types: scalar_atoms_dyad, the one result array made at the end.
static Array* scalar_dyad(Array* x, Array* y, const AtomicRow& row, bool* done) {
    uint32_t type;
    alignas(8) uint8_t z[8];
    int outcome = scalar_atoms_dyad(row, x->type, atoms_of(x), y->type, atoms_of(y), &type, z);
    *done = outcome != NOT_DONE;
    if (outcome != ATOMS_DONE) return nullptr;
    Array* r = new_array(type, 1, 0, nullptr);
    if (r) std::memcpy(atoms_of(r), z, real_atom_size(type));
    return r;
}

// An empty argument counts as BOOL and is converted only when the slot's argument type
// differs from BOOL; its atoms are never read.
static Array* dyad_through_row(Array* x, Array* y, const AtomicRow& row, int left_rank, int right_rank) {
    if (!x || !y) return nullptr;
    const uint32_t tx = x->atoms ? x->type : BOOL;
    const uint32_t ty = y->atoms ? y->type : BOOL;
    const AtomicSlot& slot = row.slots[dyad_slot_of(std::max(tx, ty))];
    const uint32_t a = argument_type_of(slot.flags);
    if (x->rank == 0 && y->rank == 0 && ((tx | ty) & ~REAL_TYPES) == 0) {
        bool done;
        Array* z = scalar_dyad(x, y, row, &done);
        if (done) return z;
    }
    Mark m = temp_mark();
    if (ty != a && !(y = convert_or_fail(y, a))) return keep_result(nullptr, m);
    if (tx != a && !(x = convert_or_fail(x, a))) return keep_result(nullptr, m);
    bool overflow = false;
    if (slot.checked) {
        // integers first; the double-precision routine only when some atom overflows,
        // and then the result cannot be demoted, so no post-processing is needed
        Mark before = temp_mark();
        Array* z = agree_ranked(x, y, INT, slot.checked, left_rank, right_rank, &overflow);
        if (!z || !overflow) return keep_result(z, m);
        pop_to(before);
        return keep_result(agree_ranked(x, y, result_type_of(slot.flags), slot.run, left_rank,
                                        right_rank, &overflow),
                           m);
    }
    Array* z = agree_ranked(x, y, result_type_of(slot.flags), slot.run, left_rank, right_rank, &overflow);
    return keep_result(post_process(z, slot.flags), m);
}

Array* atomic_dyad(Array* x, Array* y, uint8_t id) {
    const AtomicRow* row = atomic_row_of(id);
    zu_assert(row);
    if (!row) return signal_error(SYSTEM_ERROR);
    return dyad_through_row(x, y, *row, 0, 0);
}

Array* atomic_dyad_ranked(Array* x, Array* y, uint8_t id, int left_rank, int right_rank) {
    if (id == ID_EQUAL || id == ID_NOT_EQUAL) return general_equal(x, y, left_rank, right_rank, id);
    const AtomicRow* row = atomic_row_of(id);
    zu_assert(row);
    if (!row) return signal_error(SYSTEM_ERROR);
    return dyad_through_row(x, y, *row, left_rank, right_rank);
}

// ---- the monad --------------------------------------------------------------------------

uint32_t monad_type(Array** y, uint32_t minimum) {
    Array* a = *y;
    if (!a) return 0;
    if (a->atoms == 0) return minimum;
    if (!(a->type & NUMERIC)) {
        signal_error(DOMAIN_ERROR);
        return 0;
    }
    uint32_t t = std::max(a->type, minimum);
    if (t != a->type) {
        a = convert_or_fail(a, t);
        if (!a) return 0;
        *y = a;
    }
    return t;
}

Array* atomic_monad(Array* y, uint32_t result_type, MonadRun routine) {
    if (!y) return nullptr;
    Array* z = new_array(result_type, y->atoms, y->rank, y->shape);
    if (!z) return nullptr;
    const size_t ys = atom_size(y->type), zs = atom_size(result_type);
    const uint8_t* ya = atoms_of(y);
    uint8_t* za = atoms_of(z);
    // the monads' routines may signal (factorial, ...): pieces on this thread, for the break
    for_pieces_here(y->atoms, [&](int64_t first, int64_t count) {
        routine(ya + first * ys, za + first * zs, count);
    });
    if (error_pending()) return nullptr;
    return z;
}

}  // namespace zu
