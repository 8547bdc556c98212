// exec/rank.cpp: the rank drivers, which split arguments into a frame of cells, apply a
// cell routine to each cell (or pair of agreeing cells) and assemble the results by
// opening, and the rank conjunction " that gives a verb or a noun new ranks.
// One scratch cell per side is overwritten for every cell; only the results are kept.
#include "exec/rank.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"

namespace zu {

// ---- frames and cells -------------------------------------------------------------

// Product of n axis lengths, 0 as soon as one is 0, held just above the largest atom
// count once it passes it (an empty array may have axes whose product does not fit).
static int64_t frame_product(int n, const int32_t* lengths) {
    for (int i = 0; i < n; ++i)
        if (lengths[i] == 0) return 0;
    int64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= lengths[i];
        if (p > INT32_MAX) p = int64_t(INT32_MAX) + 1;
    }
    return p;
}

// The cell array of one side: type of a, the cell's atoms, rank k and the last k axes.
static Array* new_cell(Array* a, int k, int64_t cell_atoms) {
    return new_array(a->type, cell_atoms, k, a->shape + (a->rank - k));
}

// A fill cell: BOOL zeros with the cell's shape, whatever the type of a.
static Array* new_fill_cell(Array* a, int k, int64_t cell_atoms) {
    Array* c = new_array(BOOL, cell_atoms, k, a->shape + (a->rank - k));
    if (c) std::memset(bool_atoms(c), 0, size_t(cell_atoms));
    return c;
}

// The result of an empty frame: no atoms, z's type, shape frame followed by z's shape.
static Array* empty_result(int frame_rank, const int32_t* frame, Array* z) {
    if (!z) return nullptr;
    std::vector<int32_t> shape(frame, frame + frame_rank);
    shape.insert(shape.end(), z->shape, z->shape + z->rank);
    return new_array(z->type, 0, int64_t(shape.size()), shape.data());
}

// A cell routine hands back a new array; its own scratch argument is copied, since the
// scratch is overwritten by the next cell.
static inline Array* kept_cell_result(Array* z, Array* cell) {
    return z == cell ? copy_array(z) : z;
}

// Applies routine (cell, self) to every cell of y of the effective rank and assembles the
// results. An empty frame calls routine once on a fill cell for the type of the result.
Array* rank_monad(Array* y, Array* self, int rank, MonadRoutine routine) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    int k = effective_rank(y->rank, rank);
    int f = y->rank - k;
    int64_t c = frame_product(f, y->shape);
    int64_t cell_atoms = c ? y->atoms / c : frame_product(k, y->shape + f);
    if (c == 0) {  // empty frame
        Array* fill = new_fill_cell(y, k, cell_atoms);
        if (!fill) return nullptr;
        return keep_result(empty_result(f, y->shape, routine(fill, self)), m);
    }
    Array* cell = new_cell(y, k, cell_atoms);
    Array* results = new_array(BOXED, c, f, y->shape);
    if (!cell || !results) return nullptr;
    size_t bytes = size_t(cell_atoms) * atom_size(y->type);
    const uint8_t* from = atoms_of(y);
    uint8_t* to = atoms_of(cell);
    Array** out = box_atoms(results);
    for (int64_t i = 0; i < c; ++i) {
        std::memcpy(to, from + size_t(i) * bytes, bytes);
        Array* z = kept_cell_result(routine(cell, self), cell);
        if (!z) return keep_result(nullptr, m);
        out[i] = z;
        if (is_sealed(cell)) {  // held now (a local name took it): the next cell is a new one
            cell = new_cell(y, k, cell_atoms);
            if (!cell) return keep_result(nullptr, m);
            to = atoms_of(cell);
        }
    }
    return keep_result(assemble_results(results), m);
}

// Applies routine (x cell, y cell, self) to every pair of agreeing cells: the shorter
// frame must be a prefix of the longer, and each cell of the argument with the shorter
// frame meets the block of cells of the other whose frame index begins with its own.
// length error: the frames do not agree.
Array* rank_dyad(Array* x, Array* y, Array* self, int left_rank, int right_rank,
                 DyadRoutine routine) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    int kx = effective_rank(x->rank, left_rank), ky = effective_rank(y->rank, right_rank);
    int fx = x->rank - kx, fy = y->rank - ky;
    bool x_long = fx > fy;
    Array* long_side = x_long ? x : y;
    int s = x_long ? fy : fx, l = x_long ? fx : fy;
    for (int i = 0; i < s; ++i)
        if (x->shape[i] != y->shape[i]) return signal_error(LENGTH_ERROR);  // 1 2 3 +"0 i. 2 3
    int64_t c = frame_product(s, long_side->shape);
    int64_t per = frame_product(l - s, long_side->shape + s);  // long cells per short cell
    int64_t x_frame = frame_product(fx, x->shape), y_frame = frame_product(fy, y->shape);
    int64_t x_atoms = x_frame ? x->atoms / x_frame : frame_product(kx, x->shape + fx);
    int64_t y_atoms = y_frame ? y->atoms / y_frame : frame_product(ky, y->shape + fy);

    if (c == 0 || per == 0) {  // empty frame: first cells, or fill cells where there are none
        Array* xc = x->atoms ? new_cell(x, kx, x_atoms) : new_fill_cell(x, kx, x_atoms);
        Array* yc = y->atoms ? new_cell(y, ky, y_atoms) : new_fill_cell(y, ky, y_atoms);
        if (!xc || !yc) return nullptr;
        if (x->atoms) std::memcpy(atoms_of(xc), atoms_of(x), size_t(x_atoms) * atom_size(x->type));
        if (y->atoms) std::memcpy(atoms_of(yc), atoms_of(y), size_t(y_atoms) * atom_size(y->type));
        return keep_result(empty_result(l, long_side->shape, routine(xc, yc, self)), m);
    }

    Array* xc = new_cell(x, kx, x_atoms);
    Array* yc = new_cell(y, ky, y_atoms);
    Array* results = new_array(BOXED, c * per, l, long_side->shape);
    if (!xc || !yc || !results) return nullptr;
    // the short side's cell is copied once for its whole block of long cells
    Array* short_cell = x_long ? yc : xc;
    Array* long_cell = x_long ? xc : yc;
    Array* short_side = x_long ? y : x;
    size_t short_bytes = size_t(x_long ? y_atoms : x_atoms) * atom_size(short_side->type);
    size_t long_bytes = size_t(x_long ? x_atoms : y_atoms) * atom_size(long_side->type);
    const uint8_t* short_from = atoms_of(short_side);
    const uint8_t* long_from = atoms_of(long_side);
    Array** out = box_atoms(results);
    for (int64_t i = 0; i < c; ++i) {
        std::memcpy(atoms_of(short_cell), short_from + size_t(i) * short_bytes, short_bytes);
        for (int64_t j = 0; j < per; ++j) {
            int64_t n = i * per + j;
            std::memcpy(atoms_of(long_cell), long_from + size_t(n) * long_bytes, long_bytes);
            Array* z = routine(xc, yc, self);
            z = kept_cell_result(kept_cell_result(z, xc), yc);
            if (!z) return keep_result(nullptr, m);
            out[n] = z;
            // A cell that is held now (a local name took it) is left as it is: new ones go on.
            if (is_sealed(xc) || is_sealed(yc)) {
                if (is_sealed(xc)) xc = new_cell(x, kx, x_atoms);
                if (is_sealed(yc)) yc = new_cell(y, ky, y_atoms);
                if (!xc || !yc) return keep_result(nullptr, m);
                short_cell = x_long ? yc : xc;
                long_cell = x_long ? xc : yc;
                std::memcpy(atoms_of(short_cell), short_from + size_t(i) * short_bytes, short_bytes);
            }
        }
    }
    return keep_result(assemble_results(results), m);
}

// ---- " ------------------------------------------------------------------------

// The three signed ranks (monadic, left, right) of a rank operand n. rank error: n of
// rank 2 or more; length error: no atom or more than three; domain error: a value that is
// not numeric or not integral. Values are clamped to -127..127 (_ acts as 127).
static bool failed(int error) {
    signal_error(error);
    return false;
}

static bool ranks_of_noun(Array* n, int ranks[3]) {
    if (n->rank > 1) return failed(RANK_ERROR);
    if (n->atoms < 1 || n->atoms > 3) return failed(LENGTH_ERROR);  // u"1 1 1 1
    if (!(n->type & NUMERIC)) return failed(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* values = convert_type(n, FLOAT);  // a non-real complex value fails here
    if (!values) return false;
    int v[3];
    for (int i = 0; i < n->atoms; ++i) {
        double d = float_atoms(values)[i];
        double r;
        if (std::isnan(d)) {
            pop_to(m);
            return failed(DOMAIN_ERROR);
        } else if (std::isinf(d)) {
            r = d > 0 ? MAX_RANK : -MAX_RANK;
        } else {
            r = std::floor(d);
            if (!standard_equal(d, r)) {
                if (!standard_equal(d, r + 1)) {
                    pop_to(m);
                    return failed(DOMAIN_ERROR);  // u"1.5
                }
                r += 1;
            }
        }
        v[i] = r > MAX_RANK ? MAX_RANK : r < -MAX_RANK ? -MAX_RANK : int(r);
    }
    pop_to(m);
    int count = n->atoms;
    ranks[0] = count == 3 ? v[0] : v[count - 1];  // the monad takes the right rank
    ranks[1] = count == 3 ? v[1] : v[0];
    ranks[2] = v[count - 1];
    return true;
}

static const int32_t* ranks_in(Array* self) { return int_atoms(function_of(self)->h); }

// An atomic primitive itself (not a verb derived from one): its dyad pairs atoms directly
// (= and ~: through the general comparison, which compares any two types).
static bool is_atomic_primitive(Array* u) {
    FunctionRecord* r = function_of(u);
    return atomic_row_of_id(r->id) && r->dyad == row_of_id(r->id).dyad;
}

// (u"n) y: u on the cells of y of the monadic rank.
static Array* ranked_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Array* u = function_of(self)->f;
    int k = effective_rank(y->rank, ranks_in(self)[0]);
    if (k < y->rank) return rank_monad(y, u, k, function_of(u)->monad);
    return function_of(u)->monad(y, u);
}

// x (u"n) y: u on the pairs of cells of the left and right ranks.
static Array* ranked_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Array* u = function_of(self)->f;
    const int32_t* h = ranks_in(self);
    if (is_atomic_primitive(u)) return atomic_dyad_ranked(x, y, id_of(u), h[1], h[2]);
    int kl = effective_rank(x->rank, h[1]), kr = effective_rank(y->rank, h[2]);
    if (kl < x->rank || kr < y->rank) return rank_dyad(x, y, u, kl, kr, function_of(u)->dyad);
    return function_of(u)->dyad(x, y, u);
}

// A noun u as a verb: every cell gives u.
static Array* constant_cell(Array* y, Array* self) { return function_of(self)->f; }
static Array* constant_cell_dyad(Array* x, Array* y, Array* self) { return function_of(self)->f; }

static Array* constant_monad_ranked(Array* y, Array* self) {
    if (!y) return nullptr;
    return rank_monad(y, self, ranks_in(self)[0], constant_cell);
}

static Array* constant_dyad_ranked(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    const int32_t* h = ranks_in(self);
    return rank_dyad(x, y, self, h[1], h[2], constant_cell_dyad);
}

// u"n and u"v: u (verb or noun) with the ranks n (one to three integers: r; left and
// right with the monadic rank the right; monadic, left, right) or the ranks of the verb v.
// rank error, length error, domain error: a bad n (see ranks_of_noun); domain error: an
// operand that is neither a noun nor a verb.
Array* rank_conjunction(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    bool verb = x->type == VERB;
    if (!verb && !is_noun(x)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    int ranks[3];
    Array* g = y;
    if (is_noun(y)) {
        if (!ranks_of_noun(y, ranks)) return nullptr;
    } else if (y->type == VERB) {
        ranks[0] = mrank_of(y), ranks[1] = lrank_of(y), ranks[2] = rrank_of(y);
        g = new_array(FLOAT, 3, 1, nullptr);  // the ranks as written out: 127 as _
        if (!g) return nullptr;
        for (int i = 0; i < 3; ++i)
            float_atoms(g)[i] = ranks[i] == UNBOUNDED ? positive_infinity : ranks[i];
    } else {
        return signal_error(DOMAIN_ERROR);
    }
    Array* h = new_array(INT, 3, 1, nullptr);
    if (!h) return nullptr;
    int stored[3];
    for (int i = 0; i < 3; ++i) {
        int_atoms(h)[i] = ranks[i];
        stored[i] = ranks[i] < 0 ? UNBOUNDED : ranks[i];
    }
    Array* r = make_function({.id = ID_RANK, .type = VERB,
                              .monad = verb ? ranked_monad : constant_monad_ranked,
                              .dyad = verb ? ranked_dyad : constant_dyad_ranked, .f = x, .g = g,
                              .h = h, .mrank = stored[0], .lrank = stored[1], .rrank = stored[2]});
    return keep_result(r, m);
}

}  // namespace zu
