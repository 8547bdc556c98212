// verbs/select.cpp: from and catalogue ({), take and head ({.), tail ({:), drop and
// behead (}.), curtail (}:).
// Cells are moved as whole byte runs: one copy per index, one per combination of the
// earlier axes in take; boxes are copied as references.
#include "verbs/select.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "verbs/shape.h"

namespace zu {

static bool too_large(int64_t n) { return n > INT32_MAX; }
static bool is_boxed(const Array* a) { return a->type & (BOXED | BOXFILL); }
// The content of box i of a BOXED or BOXFILL array (the second half of a box with fill).
static Array* content_of(Array* a, int64_t i) {
    return a->type == BOXFILL ? box_atoms(a)[2 * i + 1] : box_atoms(a)[i];
}

Array* normalize_indices(int64_t n, Array* indices) {
    if (!indices) return nullptr;
    Mark m = temp_mark();
    Array* v = to_int(indices);
    if (!v) return nullptr;
    Array* r = new_array(INT, v->atoms, v->rank, v->shape);
    if (!r) return nullptr;
    const int32_t* p = int_atoms(v);
    int32_t* q = int_atoms(r);
    for (int32_t i = 0; i < v->atoms; ++i) {
        int64_t a = p[i] < 0 ? p[i] + n : p[i];
        if (a < 0 || a >= n) return signal_error(INDEX_ERROR);  // 3 { 'abc'
        q[i] = int32_t(a);
    }
    return keep_result(r, m);
}

// Cells of `size` bytes at the given positions, checked against n cells when n >= 0
// (negative positions counting from the end); false at the first position out of range.
template <typename T>
static bool gather_atoms(T* d, const T* s, const int32_t* at, int64_t count, int64_t n) {
    if (n < 0) {
        for (int64_t i = 0; i < count; ++i) d[i] = s[at[i]];
        return true;
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t v = at[i] < 0 ? at[i] + n : at[i];
        if (uint64_t(v) >= uint64_t(n)) return false;
        d[i] = s[v];
    }
    return true;
}

static bool gather_block(uint8_t* d, const uint8_t* s, const int32_t* at, int64_t count, size_t size, int64_t n) {
    switch (size) {
    case 0:  // empty cells: only the positions are checked
        for (int64_t i = 0; i < count && n >= 0; ++i)
            if (at[i] < -n || at[i] >= n) return false;
        return true;
    case 1: return gather_atoms(d, s, at, count, n);
    case 2: return gather_atoms(reinterpret_cast<int16_t*>(d), reinterpret_cast<const int16_t*>(s), at, count, n);
    case 4: return gather_atoms(reinterpret_cast<int32_t*>(d), reinterpret_cast<const int32_t*>(s), at, count, n);
    case 8: return gather_atoms(reinterpret_cast<int64_t*>(d), reinterpret_cast<const int64_t*>(s), at, count, n);
    default: break;
    }
    for (int64_t i = 0; i < count; ++i) {
        int64_t v = at[i];
        if (n >= 0) {
            if (v < 0) v += n;
            if (uint64_t(v) >= uint64_t(n)) return false;
        }
        std::memcpy(d + i * size, s + v * size, size);
    }
    return true;
}

// The gather in blocks of 65536 positions with a poll for a break between them (false
// after the break as after a bad position; the first error signalled is the one kept).
static bool gather(uint8_t* d, const uint8_t* s, const int32_t* at, int64_t count, size_t size, int64_t n) {
    constexpr int64_t BLOCK = int64_t(1) << 16;
    for (int64_t start = 0; start < count; start += BLOCK) {
        if (start && !poll_break()) return false;
        if (!gather_block(d + size_t(start) * size, s, at + start, std::min(BLOCK, count - start), size, n))
            return false;
    }
    return true;
}

// The result frame of a gather: the shape of the positions followed by y's axes after k.
static Array* new_gather_result(Array* i, Array* y, int k) {
    int rest = y->rank > k ? y->rank - k : 0;
    int64_t cell = bounded_product(rest, y->shape + (y->rank - rest));
    if (too_large(int64_t(i->atoms) * cell)) return signal_error(LIMIT_ERROR);
    int64_t rank = int64_t(i->rank) + rest;
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    int32_t shape[MAX_RANK + 1];
    std::memcpy(shape, i->shape, 4 * size_t(i->rank));
    std::memcpy(shape + i->rank, y->shape + (y->rank - rest), 4 * size_t(rest));
    return new_array(y->type, i->atoms * cell, rank, shape);
}

Array* select_cells(Array* i, Array* y, int k) {
    if (!i || !y) return nullptr;
    Array* r = new_gather_result(i, y, k);
    if (!r) return nullptr;
    int64_t cell = i->atoms ? r->atoms / i->atoms : 0;
    gather(atoms_of(r), atoms_of(y), int_atoms(i), i->atoms, size_t(cell) * atom_size(y->type), -1);
    return r;
}

// ---- boolean selection ----------------------------------------------------------------

// Blocks of up to 2^16 atoms are summed in 32-bit lanes, which the loop widens the atoms to.
int64_t count_ones(const uint8_t* m, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        constexpr int64_t BLOCK = int64_t(1) << 16;
        int64_t t = 0;
        for (int64_t start = 0; start < n; start += BLOCK) {
            const int64_t end = std::min(n, start + BLOCK);
            uint32_t s = 0;
            for (int64_t i = start; i < end; ++i) s += m[i];
            t += s;
        }
        return t;
    });
}

Array* positions_of_ones(Array* m) {
    if (!m) return nullptr;
    zu_assert(m->type == BOOL && m->rank == 1);
    const uint8_t* a = bool_atoms(m);
    int64_t n = m->atoms;
    Array* r = new_array(INT, count_ones(a, n), 1, nullptr);
    if (!r || r->atoms == 0) return r;
    while (!a[n - 1]) --n;
    select_where(int_atoms(r), a, n, [](int64_t i) ZU_VECTOR_BODY { return int32_t(i); });
    return r;
}

// ---- { ------------------------------------------------------------------------------

// All indices of an axis of length n in ascending order except those listed.
static Array* complement_indices(int64_t n, Array* excluded) {
    Mark m = temp_mark();
    Array* out = normalize_indices(n, excluded);
    if (!out) return nullptr;
    Array* marks = new_array(BOOL, n, 1, nullptr);  // scratch on the TempStack: ws full, not a throw
    if (!marks) return nullptr;
    uint8_t* gone = bool_atoms(marks);
    std::memset(gone, 0, size_t(n));
    for (int32_t i = 0; i < out->atoms; ++i) gone[int_atoms(out)[i]] = 1;
    int64_t kept = n - std::count(gone, gone + n, uint8_t(1));
    Array* r = new_array(INT, kept, 1, nullptr);
    if (!r) return nullptr;
    int32_t* q = int_atoms(r);
    for (int64_t j = 0; j < n; ++j)
        if (!gone[j]) *q++ = int32_t(j);
    return keep_result(r, m);
}

// (<c) { y: c lists one entry per leading axis of y; each entry is an index array, or a
// box of the indices to leave out. The result has the entries' shapes one after the
// other, then the axes of y that no entry indexes.
static Array* from_box(Array* x, Array* y) {
    Array* c = content_of(x, 0);
    if (c->rank >= 2) return signal_error(RANK_ERROR);
    int entries = c->atoms;
    if (entries == 0) return copy_array(y);  // (<'') { y is all of y
    if (entries > y->rank) return signal_error(LENGTH_ERROR);
    Mark m = temp_mark();
    Array* index[MAX_RANK + 1];  // the index list of each axis
    size_t size = atom_size(c->type);
    for (int k = 0; k < entries; ++k) {
        Array* e;
        if (is_boxed(c)) {
            e = content_of(c, k);
        } else {  // atom k of an unboxed list is the scalar index of axis k
            e = new_array(c->type, 1, 0, nullptr);
            if (!e) return nullptr;
            std::memcpy(atoms_of(e), atoms_of(c) + size_t(k) * size, size);
        }
        int64_t n = y->shape[k];
        if (is_boxed(e)) {
            Array* left_out = e->rank == 0 ? content_of(e, 0) : open(e, nullptr);
            index[k] = complement_indices(n, left_out);
        } else {
            index[k] = normalize_indices(n, e);
        }
        if (!index[k]) return nullptr;
    }
    // the linear positions over the indexed axes of every combination, the last entry
    // varying fastest
    int64_t total = 1, rank = 0;
    for (int k = 0; k < entries; ++k) {
        Array* a = index[k];
        total *= a->atoms;
        rank += a->rank;
        if (too_large(total)) return signal_error(LIMIT_ERROR);
    }
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    int32_t shape[MAX_RANK + 1];
    int at = 0;
    for (int k = 0; k < entries; ++k) {
        std::memcpy(shape + at, index[k]->shape, 4 * size_t(index[k]->rank));
        at += index[k]->rank;
    }
    Array* positions = new_array(INT, total, rank, shape);
    if (!positions) return nullptr;
    std::memset(int_atoms(positions), 0, 4 * size_t(total));
    if (total && y->atoms) {  // with no atoms every cell is empty and position 0 will do
        int64_t stride[MAX_RANK + 1];
        int64_t s = 1;
        for (int k = entries - 1; k >= 0; --k) {
            stride[k] = s;
            s *= y->shape[k];
        }
        int32_t digit[MAX_RANK + 1] = {};
        int32_t* p = int_atoms(positions);
        for (int64_t j = 0; j < total; ++j) {
            int64_t v = 0;
            for (int k = 0; k < entries; ++k) v += int_atoms(index[k])[digit[k]] * stride[k];
            p[j] = int32_t(v);
            for (int k = entries - 1; k >= 0 && ++digit[k] == index[k]->atoms; --k) digit[k] = 0;
        }
    }
    return keep_result(select_cells(positions, y, entries), m);
}

// x { y: the items of y at the indices x (negative ones counting from the end), in the
// shape of x; a boxed x selects along several axes, each box separately; ranks 0 and
// unbounded. index error: an index out of range; domain error: non-numeric or
// non-integral indices; rank error: a box whose content has rank 2 or more; length
// error: more entries in a box than y has axes.
Array* from(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (is_boxed(x)) {
        if (x->rank) return rank_dyad(x, y, self, 0, UNBOUNDED, from);  // each box separately
        return from_box(x, y);
    }
    if (x->rank == 0 && y->rank == 1 && (x->type & (BOOL | INT)) && !(y->type & REFERENCE_TYPES)) {
        // One index into a list of plain atoms: the atom itself, with no index array.
        int64_t n = y->atoms;
        int64_t v = x->type == BOOL ? bool_atoms(x)[0] : int_atoms(x)[0];
        if (v < 0) v += n;
        if (uint64_t(v) >= uint64_t(n)) return signal_error(INDEX_ERROR);
        Array* r = new_array(y->type, 1, 0, nullptr);
        if (!r) return nullptr;
        size_t size = atom_size(y->type);
        std::memcpy(atoms_of(r), atoms_of(y) + size_t(v) * size, size);
        return r;
    }
    Mark m = temp_mark();
    Array* at = to_int(x);
    if (!at) return nullptr;
    Array* r = new_gather_result(at, y, 1);
    if (!r) return nullptr;
    int64_t cell = at->atoms ? r->atoms / at->atoms : 0;
    if (!gather(atoms_of(r), atoms_of(y), int_atoms(at), at->atoms, size_t(cell) * atom_size(y->type),
                item_count(y)))
        return signal_error(INDEX_ERROR);
    return keep_result(r, m);
}

// Pushes a BOXED scalar holding a copy of a.
static Array* new_box(Array* a) {
    Array* content = copy_array(a);
    Array* r = new_array(BOXED, 1, 0, nullptr);
    if (!r || !content) return nullptr;
    box_atoms(r)[0] = content;
    return r;
}

// { y (catalogue): for a boxed list y, a box for every combination of one atom from each
// content (the last content varying fastest), in the shape of the contents' shapes one
// after the other; an empty or unboxed y gives < y; rank 1. domain error: contents of
// incompatible types.
Array* catalogue(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, catalogue);  // each list of y
    Mark m = temp_mark();
    if (y->atoms == 0 || !is_boxed(y)) return keep_result(new_box(y), m);
    int n = y->atoms;
    Array* parts = new_array(BOXED, n, 1, nullptr);  // the contents, converted; scratch
    Array* digits = new_array(INT, n, 1, nullptr);   // which atom of each content
    if (!parts || !digits) return nullptr;
    Array** part = box_atoms(parts);
    int32_t* digit = int_atoms(digits);
    std::memset(digit, 0, 4 * size_t(n));
    uint32_t t = 0;
    for (int k = 0; k < n; ++k) {
        Array* c = part[k] = content_of(y, k);
        if (!c->atoms) continue;
        t = t ? join_type(t, c->type) : c->type;
        if (!t) return signal_error(DOMAIN_ERROR);  // (0 1;'ab')
    }
    if (!t) t = BOOL;
    int64_t total = 1, rank = 0;
    for (int k = 0; k < n; ++k) {
        Array*& c = part[k];
        if (c->atoms && !(c = to_common_type(c, t))) return nullptr;
        total *= c->atoms;
        rank += c->rank;
        if (too_large(total)) return signal_error(LIMIT_ERROR);
    }
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    int32_t shape[MAX_RANK + 1];
    int at = 0;
    for (int k = 0; k < n; ++k) {
        std::memcpy(shape + at, part[k]->shape, 4 * size_t(part[k]->rank));
        at += part[k]->rank;
    }
    Array* r = new_array(BOXED, total, rank, shape);
    if (!r) return nullptr;
    size_t size = atom_size(t);
    for (int64_t j = 0; j < total; ++j) {
        Array* list = new_array(t, n, 1, nullptr);
        if (!list) return nullptr;
        for (int k = 0; k < n; ++k)
            std::memcpy(atoms_of(list) + size_t(k) * size, atoms_of(part[k]) + size_t(digit[k]) * size, size);
        box_atoms(r)[j] = list;
        for (int k = n - 1; k >= 0 && ++digit[k] == part[k]->atoms; --k) digit[k] = 0;
    }
    return keep_result(r, m);
}

// ---- {. }. -----------------------------------------------------------------------------

Array* take_by_lengths(const int64_t* lengths, int64_t n, Array* y, bool use_fill) {
    if (!y) return nullptr;
    zu_assert(n <= y->rank);
    Mark m = temp_mark();
    uint32_t t = y->atoms ? y->type : BOOL;  // an empty array has no type
    int32_t shape[MAX_RANK + 1];
    std::memcpy(shape, y->shape, 4 * size_t(y->rank));
    bool zero_take = false, overtake = false;
    for (int64_t k = 0; k < n; ++k) {
        int64_t length = std::llabs(lengths[k]);
        if (too_large(length)) return signal_error(LIMIT_ERROR);
        if (length == 0) zero_take = true;
        if (length > y->shape[k]) overtake = true;
        shape[k] = int32_t(length);
    }
    for (int k = int(n); k < y->rank; ++k)
        if (y->shape[k] == 0) zero_take = true;
    if (zero_take) return keep_result(new_array(t, 0, y->rank, shape), m);  // 0 {. 1 2 3
    const void* fill = fill_atom(t);
    Array* f = take_fill;
    if (use_fill && overtake && f && f != empty && f->atoms) {  // {.!.f: f's type joins in
        uint32_t joined = y->atoms ? join_type(t, f->type) : std::max(t, f->type);
        if (!joined) return signal_error(DOMAIN_ERROR);
        f = to_common_type(f, joined);
        if (y->atoms) y = to_common_type(y, joined);
        if (!f || !y) return nullptr;
        t = joined;
        fill = atoms_of(f);
    }
    size_t size = atom_size(t);
    int64_t total = bounded_product(y->rank, shape);
    if (too_large(total)) return signal_error(LIMIT_ERROR);
    if (y->atoms == 0) {  // 3 {. '' : every atom is fill
        Array* r = new_array(t, total, y->rank, shape);
        if (!r) return nullptr;
        if (!fill_bytes(size_t(total) * size, atoms_of(r), size, fill)) return keep_result(nullptr, m);
        return keep_result(r, m);
    }
    // one axis at a time; an axis whose length stays costs nothing
    Array* current = y;
    for (int k = 0; k < n; ++k) {
        int64_t from_length = current->shape[k], to_length = shape[k];
        if (from_length == to_length) continue;
        int64_t outer = axis_product(k, current->shape);
        int64_t cell_atoms = axis_product(current->rank - k - 1, current->shape + k + 1);
        if (too_large(outer * to_length * cell_atoms)) return signal_error(LIMIT_ERROR);
        int32_t next_shape[MAX_RANK + 1];
        std::memcpy(next_shape, current->shape, 4 * size_t(current->rank));
        next_shape[k] = int32_t(to_length);
        Array* r = new_array(t, outer * to_length * cell_atoms, current->rank, next_shape);
        if (!r) return nullptr;
        size_t cell = size_t(cell_atoms) * size;
        if (to_length > from_length && !fill_bytes(size_t(r->atoms) * size, atoms_of(r), size, fill))
            return keep_result(nullptr, m);
        int64_t kept = std::min(from_length, to_length), source_at = 0, target_at = 0;
        if (lengths[k] < 0) {  // from the back
            if (to_length < from_length) source_at = from_length - to_length;
            else target_at = to_length - from_length;
        }
        const uint8_t* s = atoms_of(current) + size_t(source_at) * cell;
        uint8_t* d = atoms_of(r) + size_t(target_at) * cell;
        for (int64_t o = 0; o < outer; ++o) {
            bool go_on = ((o & 0xFFFF) != 0xFFFF || poll_break()) &&  // many short runs, or one long
                         copy_bytes(d + size_t(o * to_length) * cell, s + size_t(o * from_length) * cell,
                                    size_t(kept) * cell);
            if (!go_on) return keep_result(nullptr, m);
        }
        current = r;
    }
    if (current == y) current = copy_array(y);  // no axis changed: a shallow copy
    return keep_result(current, m);
}

// A scalar y as an array of `rank` axes of length 1 (take and drop address its axes).
static Array* scalar_to_rank(Array* y, int64_t rank) {
    if (y->rank || rank == 0) return y;
    if (rank > MAX_RANK) return signal_error(LENGTH_ERROR);  // more lengths than axes
    int32_t ones[MAX_RANK + 1];
    std::fill(ones, ones + rank, 1);
    Array* r = new_array(y->type, 1, rank, ones);
    if (r) std::memcpy(atoms_of(r), atoms_of(y), atom_size(y->type));
    return r;
}

// x {. y: along the first (# x) axes of y, x[k] cells from the front (from the back for a
// negative x[k]), overtake padded with fill (the take fill when the fit conjunction set
// one); ranks 1 and unbounded. length error: more lengths than axes; domain error:
// non-integral lengths, or a fill whose type does not join y's.
Array* take(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, take);  // lists of x
    Mark m = temp_mark();
    Array* lengths = to_int(x);
    if (!lengths) return nullptr;
    int64_t n = lengths->atoms;
    y = scalar_to_rank(y, n);  // 2 3 {. 5
    if (!y) return nullptr;
    if (n > y->rank) return signal_error(LENGTH_ERROR);  // 1 2 3 {. 1 2
    int64_t l[MAX_RANK + 1];
    std::copy(int_atoms(lengths), int_atoms(lengths) + n, l);
    return keep_result(take_by_lengths(l, n, y, true), m);
}

// x }. y: along the first (# x) axes of y, x[k] cells dropped from the front (from the
// back for a negative x[k]); dropping more than there is leaves an empty axis; ranks 1
// and unbounded. length error: more lengths than axes; domain error: non-integral lengths.
Array* drop(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, drop);  // lists of x
    Mark m = temp_mark();
    Array* counts = to_int(x);
    if (!counts) return nullptr;
    int64_t n = counts->atoms;
    y = scalar_to_rank(y, n);
    if (!y) return nullptr;
    if (n > y->rank) return signal_error(LENGTH_ERROR);
    int64_t l[MAX_RANK + 1];
    for (int64_t k = 0; k < n; ++k) {
        int64_t v = int_atoms(counts)[k], length = y->shape[k];
        l[k] = v <= 0 ? std::max<int64_t>(length + v, 0)   // keep the front
                              : std::min<int64_t>(v - length, 0);  // keep the back
    }
    return keep_result(take_by_lengths(l, n, y, false), m);
}

// {. y (head): the first item of y, 0 { y. index error: y has no items.
Array* head(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    return keep_result(from(scalar_int(0), y, nullptr), m);
}

// {: y (tail): the last item of y, _1 { y. index error: y has no items.
Array* tail(Array* y, Array* self) { return from(minus_one, y, nullptr); }

// }. y (behead): all items but the first, 1 }. y.
Array* behead(Array* y, Array* self) { return drop(one, y, nullptr); }

// }: y (curtail): all items but the last, _1 }. y.
Array* curtail(Array* y, Array* self) { return drop(minus_one, y, nullptr); }

}  // namespace zu
