// exec/box.cpp: box (<) and open (>), the halves of boxes with fill, and the assembly
// of cell results that the rank drivers share. Contents are held by reference; open brings
// them to one type and places each at the top-left corner of a common cell of fill.
#include <cstring>
#include <vector>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"

namespace zu {

bool compatible_types(uint32_t a, uint32_t b) {
    if (a == b) return true;
    if ((a & NUMERIC) && (b & NUMERIC)) return true;
    constexpr uint32_t boxes = BOXED | BOXFILL;
    return (a & boxes) && (b & boxes);
}

// The fill atom of a noun type; a box with fill uses the pair (0, empty), which needs
// storage of the caller's. Null for types without a fill.
static const void* fill_of_type(uint32_t type, Array* (&pair)[2]) {
    if (type != BOXFILL) return fill_atom_of(type);
    pair[0] = zero;
    pair[1] = empty;
    return pair;
}

Array* fill_scalar(Array* y) {
    if (!y) return nullptr;
    Array* pair[2];
    const void* fill = fill_of_type(y->type, pair);
    if (!fill) return signal_error(DOMAIN_ERROR);
    Array* r = new_array(y->type, 1, 0, nullptr);
    if (r) std::memcpy(atoms_of(r), fill, atom_size(y->type));
    return r;
}

// One half of every BOXFILL atom as a BOXED array (half 0 the fill, 1 the content).
static Array* half_of(Array* y, int half) {
    Mark m = temp_mark();
    Array* r = new_array(BOXED, y->atoms, y->rank, y->shape);
    if (!r) return nullptr;
    Array** from = box_atoms(y);
    Array** to = box_atoms(r);
    Array* missing = half ? empty : zero;  // a null half reads as the default fill pair
    for (int32_t i = 0; i < y->atoms; ++i) {
        Array* a = from[2 * i + half];
        to[i] = a ? a : missing;
    }
    return keep_result(r, m);  // r shares y's halves: they get entries of their own
}

Array* fills_of(Array* y) {
    if (!y) return nullptr;
    if (y->type == BOXFILL) return half_of(y, 0);
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    // plain boxes: 0 as every fill
    Array* r = new_array(BOXED, y->atoms, y->rank, y->shape);
    if (!r) return nullptr;
    for (int32_t i = 0; i < y->atoms; ++i) box_atoms(r)[i] = zero;
    return r;
}

Array* contents_of(Array* y) {
    if (!y) return nullptr;
    if (y->type == BOXFILL) return half_of(y, 1);
    if (y->type == BOXED) return y;
    return signal_error(DOMAIN_ERROR);
}

Array* fill_pairs(Array* y) {
    if (!y) return nullptr;
    if (y->type != BOXFILL && y->type != BOXED) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    std::vector<int32_t> shape(y->shape, y->shape + y->rank);
    if (y->rank == 0) shape.push_back(1);  // a scalar gives a 1-by-2 table
    shape.push_back(2);
    Array* r = new_array(BOXED, 2 * int64_t(y->atoms), int64_t(shape.size()), shape.data());
    if (!r) return nullptr;
    Array** from = box_atoms(y);
    Array** to = box_atoms(r);
    for (int32_t i = 0; i < y->atoms; ++i) {
        Array* fill = y->type == BOXFILL ? from[2 * i] : nullptr;
        Array* content = y->type == BOXFILL ? from[2 * i + 1] : from[i];
        to[2 * i] = fill ? fill : zero;
        to[2 * i + 1] = content ? content : empty;
    }
    return keep_result(r, m);
}

// ---- < ----------------------------------------------------------------------
// < y: a BOXED scalar holding a shallow copy of y (boxed contents of y are shared).
Array* box(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* content = copy_array(y);
    if (!content) return nullptr;
    Array* r = new_array(BOXED, 1, 0, nullptr);
    if (!r) return nullptr;
    box_atoms(r)[0] = content;
    return keep_result(r, m);
}

// ---- > ----------------------------------------------------------------------

// Product of n axis lengths, held above the largest atom count once it passes it, so that
// shapes that can never be allocated cannot overflow on the way.
static int64_t capped_product(int64_t n, const int32_t* lengths) {
    for (int64_t i = 0; i < n; ++i)
        if (lengths[i] == 0) return 0;
    int64_t p = 1;
    for (int64_t i = 0; i < n; ++i) {
        p *= lengths[i];
        if (p > INT32_MAX) p = int64_t(INT32_MAX) + 1;
    }
    return p;
}

// A BOXED content as boxes with fill: 0 as every fill, the same contents.
static Array* boxes_with_fill(Array* c) {
    Array* r = new_array(BOXFILL, c->atoms, c->rank, c->shape);
    if (!r) return nullptr;
    Array** from = box_atoms(c);
    Array** to = box_atoms(r);
    for (int32_t i = 0; i < c->atoms; ++i) {
        to[2 * i] = zero;
        to[2 * i + 1] = from[i];
    }
    return r;
}

// Writes the atoms of c (already of the result type) at the top-left corner of a cell of
// shape cell[0..hi-1] starting at dest. c has rank at most hi and, aligned at the right,
// no axis longer than the cell's. The trailing axes where c and the cell agree, together
// with the next one, are contiguous in both, so each such run is one copy; the runs are
// placed by an odometer over c's remaining axes weighted with the cell's strides.
static void place_content(Array* c, uint8_t* dest, const int32_t* cell, int hi, size_t size) {
    int rc = c->rank;
    const int32_t* s = c->shape;
    int lead = hi - rc;  // cell axes that c lacks (index 0 in each)
    int agree = 0;
    while (agree < rc && s[rc - 1 - agree] == cell[hi - 1 - agree]) ++agree;
    int inner = agree < rc ? agree + 1 : agree;
    int outer = rc - inner;
    int64_t run = 1;
    for (int j = outer; j < rc; ++j) run *= s[j];
    const uint8_t* src = atoms_of(c);
    if (run == c->atoms) {  // every axis before the run has length 1
        std::memcpy(dest, src, size_t(run) * size);
        return;
    }
    int64_t stride[MAX_RANK + 1];
    int64_t step = 1;
    for (int a = hi - 1; a >= 0; --a) {
        stride[a] = step;
        step *= cell[a];
    }
    int32_t digit[MAX_RANK + 1] = {};
    int64_t offset = 0;
    int64_t runs = c->atoms / run;
    size_t run_bytes = size_t(run) * size;
    for (int64_t r = 0; r < runs; ++r) {
        std::memcpy(dest + size_t(offset) * size, src + size_t(r) * run_bytes, run_bytes);
        for (int j = outer - 1; j >= 0; --j) {  // next run: innermost digit first
            int64_t w = stride[lead + j];
            if (++digit[j] < s[j]) {
                offset += w;
                break;
            }
            offset -= int64_t(s[j] - 1) * w;
            digit[j] = 0;
        }
    }
}

// > y: the contents of the boxes of y brought to a common rank (leading axes of length 1),
// a common shape (padded with the fill of the type) and a common type, under the shape of
// y. Ranks 0 (whole argument handled here). domain error: two non-empty contents of
// incompatible types; limit error: a result rank of 128 or more, or too many atoms.
Array* open(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->atoms == 0) return new_array(BOOL, 0, y->rank, y->shape);  // whatever its type
    Mark m = temp_mark();
    if (y->type == BOXFILL) {  // the contents open; the fills play no part
        y = contents_of(y);
        if (!y) return nullptr;
    }
    if (y->type != BOXED) {
        Array* c = copy_array(y);
        return has_refs(c) ? keep_result(c, m) : c;
    }
    Array** contents = box_atoms(y);
    if (y->rank == 0) return keep_result(contents[0], m);  // the very content

    // common type and the range of ranks
    int lo = MAX_RANK, hi = 0;
    uint32_t type = 0;
    for (int32_t i = 0; i < y->atoms; ++i) {
        Array* c = contents[i];
        if ((i & 0xFFFF) == 0xFFFF && !poll_break()) return keep_result(nullptr, m);
        if (c->rank < lo) lo = c->rank;
        if (c->rank > hi) hi = c->rank;
        if (!c->atoms) continue;
        if (type && !compatible_types(type, c->type)) return signal_error(DOMAIN_ERROR);  // 'a';1
        if (c->type > type) type = c->type;
    }
    if (!type) type = BOOL;  // no content has atoms
    Array* pair[2];
    const void* fill = fill_of_type(type, pair);
    if (!fill) return signal_error(DOMAIN_ERROR);

    // common cell shape, aligned at the right: 1 for the axes some content lacks
    int64_t rank = int64_t(y->rank) + hi;
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    std::vector<int32_t> shape(static_cast<size_t>(rank));
    std::copy(y->shape, y->shape + y->rank, shape.begin());
    int32_t* cell = shape.data() + y->rank;
    for (int a = 0; a < hi; ++a) cell[a] = a < hi - lo ? 1 : 0;
    for (int32_t i = 0; i < y->atoms; ++i) {
        Array* c = contents[i];
        if ((i & 0xFFFF) == 0xFFFF && !poll_break()) return keep_result(nullptr, m);
        for (int j = 0; j < c->rank; ++j) {
            int32_t& e = cell[hi - c->rank + j];
            if (c->shape[j] > e) e = c->shape[j];
        }
    }
    int64_t n = capped_product(hi, cell);
    int64_t total = n * y->atoms;
    if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    Array* r = new_array(type, total, rank, shape.data());
    if (!r) return nullptr;
    if (n == 0) return keep_result(r, m);

    size_t size = atom_size(type);
    uint8_t* out = atoms_of(r);
    if (!fill_bytes(size_t(total) * size, out, size, fill)) return keep_result(nullptr, m);
    for (int32_t i = 0; i < y->atoms; ++i) {
        Array* c = contents[i];
        if ((i & 1023) == 1023 && !poll_break()) return keep_result(nullptr, m);
        if (!c->atoms) continue;  // left as fill
        Mark cm = temp_mark();
        if (c->type != type) {
            c = type == BOXFILL ? boxes_with_fill(c) : convert_type(c, type);
            if (!c) return keep_result(nullptr, m);
        }
        uint8_t* dest = out + size_t(i) * size_t(n) * size;
        if (c->atoms == n) std::memcpy(dest, atoms_of(c), size_t(n) * size);  // fills its cell
        else place_content(c, dest, cell, hi, size);
        pop_to(cm);  // the converted copy is no longer needed
    }
    return keep_result(r, m);
}

Array* assemble_results(Array* results) { return open(results, nullptr); }

}  // namespace zu
