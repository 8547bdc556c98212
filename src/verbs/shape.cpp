// verbs/shape.cpp: shape and reshape ($), tally and copy (#), ravel and append (,),
// ravel items and stitch (,.), itemize and laminate (,:).
// Atoms are moved as raw bytes and never looked at; boxes are copied as references.
#include "verbs/shape.h"
#include <algorithm>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "verbs/select.h"

namespace zu {

// ---- shared builders --------------------------------------------------------------

const void* fill_atom(uint32_t type) {
    static Array* pair[2];
    if (type == BOXFILL) {
        pair[0] = zero;  // the constants exist only after start-up
        pair[1] = empty;
        return pair;
    }
    return fill_atom_of(type);
}

static bool both_in(uint32_t group, uint32_t a, uint32_t b) { return (a & group) && (b & group); }

uint32_t join_type(uint32_t a, uint32_t b) {
    if (a == b || both_in(NUMERIC, a, b) || both_in(BOXED | BOXFILL, a, b)) return a > b ? a : b;
    return 0;
}

Array* to_common_type(Array* a, uint32_t t) {
    if (!a || a->type == t) return a;
    if (a->atoms == 0) return new_array(t, 0, a->rank, a->shape);
    if (both_in(NUMERIC, a->type, t)) return convert_type(a, t);
    if (a->type == BOXED && t == BOXFILL) return boxed_to_boxfill(a);
    return signal_error(DOMAIN_ERROR);
}

// Result sizes are 32-bit atom counts; anything larger is refused before allocation.
static bool too_large(int64_t n) { return n > INT32_MAX; }

Array* reshape_atoms(Array* s, Array* y) {
    if (!s || !y) return nullptr;
    Mark m = temp_mark();
    Array* lengths = to_int(s);
    if (!lengths) return nullptr;
    const int32_t* v = int_atoms(lengths);
    bool has_zero = false;
    for (int32_t i = 0; i < lengths->atoms; ++i) {
        if (v[i] < 0) return signal_error(DOMAIN_ERROR);  // _1 $ 5
        if (v[i] == 0) has_zero = true;
    }
    int64_t n = 1;
    if (has_zero) {
        n = 0;
    } else {
        for (int32_t i = 0; i < lengths->atoms; ++i) {
            n *= v[i];
            if (too_large(n)) return signal_error(LIMIT_ERROR);
        }
    }
    if (n && y->atoms == 0) return signal_error(LENGTH_ERROR);  // 2 $ ''
    Array* r = new_array(y->type, n, lengths->atoms, v);
    if (!r) return nullptr;
    size_t size = atom_size(y->type);
    size_t total = size_t(n) * size, have = size_t(y->atoms) * size;
    // the result is y's atoms cut short, or y's atoms repeated by doubling
    bool done = total <= have ? copy_bytes(atoms_of(r), atoms_of(y), total)
                              : fill_bytes(total, atoms_of(r), have, atoms_of(y));
    return keep_result(done ? r : nullptr, m);
}

// ---- $ ------------------------------------------------------------------------------
// $ y: the shape of y as an INT list; a scalar gives an empty list.
Array* shape_of(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* r = new_array(INT, y->rank, 1, nullptr);
    if (r && y->rank) std::memcpy(int_atoms(r), y->shape, 4 * size_t(y->rank));
    return r;
}

// x $ y: the items of y reshaped to the lengths x (for y of rank 2 or more the shape is x
// followed by the item shape of y); ranks 1 and unbounded. domain error: non-numeric,
// non-integral or negative lengths; length error: an empty y and a non-empty shape;
// limit error: more than 32 bits of atoms or 128 axes.
Array* reshape(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, reshape);  // lists of x
    if (y->rank <= 1) return reshape_atoms(x, y);
    Mark m = temp_mark();
    Array* lengths = to_int(x);
    if (!lengths) return nullptr;
    Array* s = new_array(INT, int64_t(lengths->atoms) + y->rank - 1, 1, nullptr);
    if (!s) return nullptr;
    std::memcpy(int_atoms(s), int_atoms(lengths), 4 * size_t(lengths->atoms));
    std::memcpy(int_atoms(s) + lengths->atoms, y->shape + 1, 4 * size_t(y->rank - 1));
    return keep_result(reshape_atoms(s, y), m);
}

// ---- # ------------------------------------------------------------------------------
// # y: the number of items of y, 1 for a scalar.
Array* tally(Array* y, Array* self) {
    if (!y) return nullptr;
    return scalar_int(int32_t(item_count(y)));
}

// Item i of src (item bytes size) written counts[i] times, items in order.
template <typename T>
static void repeat_atoms(T* d, const T* s, const int32_t* counts, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < counts[i]; ++k) *d++ = s[i];
}

// Pieces of REPEAT_PIECE items with a break poll between them; an item repeated more than
// REPEAT_PIECE times is a fill of its own, which polls as it goes. So a piece writes at
// most REPEAT_PIECE^2 items. False after "break".
constexpr int64_t REPEAT_PIECE = 2048;

static bool repeat_items(uint8_t* d, const uint8_t* s, const int32_t* counts, int64_t n, size_t size) {
    for (int64_t first = 0; first < n; first += REPEAT_PIECE) {
        if (first && poll_interrupt()) return false;
        int64_t end = std::min(n, first + REPEAT_PIECE);
        bool few = true;  // no count in the piece above REPEAT_PIECE
        for (int64_t i = first; i < end; ++i) few &= counts[i] <= REPEAT_PIECE;
        size_t written = 0;
        if (few && (size == 1 || size == 4 || size == 8)) {  // one-atom items: a plain typed loop
            int64_t k = end - first;
            const uint8_t* from = s + size_t(first) * size;
            if (size == 1) repeat_atoms(d, from, counts + first, k);
            else if (size == 4)
                repeat_atoms(reinterpret_cast<int32_t*>(d), reinterpret_cast<const int32_t*>(from), counts + first, k);
            else repeat_atoms(reinterpret_cast<int64_t*>(d), reinterpret_cast<const int64_t*>(from), counts + first, k);
            for (int64_t i = first; i < end; ++i) written += size_t(counts[i]) * size;
        } else {
            for (int64_t i = first; i < end; ++i) {
                size_t c = size_t(counts[i]);
                if (c == 1) std::memcpy(d + written, s + i * size, size);
                else if (!fill_bytes(c * size, d + written, size, s + i * size)) return false;
                written += c * size;
            }
        }
        d += written;
    }
    return true;
}

// Calls run(start, length) for each run of ones in the n BOOL atoms of m, in order. Eight
// atoms are looked at as one word, so a stretch of zeros costs a load and a test.
template <typename Run>
static void for_each_run(const uint8_t* m, int64_t n, Run run) {
    int64_t start = -1, i = 0;  // start: the open run's first index, -1 when none is open
    auto close = [&](int64_t at) {
        if (start >= 0) run(start, at - start);
        start = -1;
    };
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, m + i, 8);
        if (w == 0) { close(i); continue; }
        if (w == 0x0101010101010101ull) { if (start < 0) start = i; continue; }
        for (int b = 0; b < 8; ++b) {
            if (m[i + b]) { if (start < 0) start = i + b; }
            else close(i + b);
        }
    }
    for (; i < n; ++i) {
        if (m[i]) { if (start < 0) start = i; }
        else close(i);
    }
    close(n);
}

// The atoms of s (one atom an item) where m is 1, in order; the last of the n mask atoms is 1.
template <typename T>
static void select_atoms(T* d, const T* s, const uint8_t* m, int64_t n) {
    select_where(d, m, n, [s](int64_t i) ZU_VECTOR_BODY { return s[i]; });
}

// m # y with a BOOL list m: the items of y where m is 1, copied without widening m.
static Array* select_items(Array* m, Array* y, Mark entry) {
    int64_t items = item_count(y);
    const uint8_t* mask = bool_atoms(m);
    int64_t t = count_ones(mask, m->atoms);
    size_t size = atom_size(y->type);
    if (y->rank == 0) {  // scalar y: t copies of y
        Array* r = new_array(y->type, t, 1, nullptr);
        if (!r) return nullptr;
        fill_bytes(size_t(t) * size, atoms_of(r), size, atoms_of(y));
        return keep_result(r, entry);
    }
    if (m->atoms != items) return signal_error(LENGTH_ERROR);
    int64_t cell = item_size(y);
    if (too_large(t * cell)) return signal_error(LIMIT_ERROR);
    size_t item_bytes = size_t(cell) * size;
    Array* r = new_array(y->type, t * cell, y->rank, y->shape);
    if (!r) return nullptr;
    r->shape[0] = int32_t(t);
    if (item_bytes == 0 || t == 0) return keep_result(r, entry);
    uint8_t* d = atoms_of(r);
    const uint8_t* s = atoms_of(y);
    int64_t n = items;  // the branchless loops stop at the last 1
    while (!mask[n - 1]) --n;
    if (item_bytes != 1 && item_bytes != 4 && item_bytes != 8) {
        for_each_run(mask, items, [&](int64_t start, int64_t length) {
            std::memcpy(d, s + size_t(start) * item_bytes, size_t(length) * item_bytes);
            d += size_t(length) * item_bytes;
        });
    } else if (item_bytes == 1) {
        select_atoms(d, s, mask, n);
    } else if (item_bytes == 4) {
        select_atoms(reinterpret_cast<int32_t*>(d), reinterpret_cast<const int32_t*>(s), mask, n);
    } else {
        select_atoms(reinterpret_cast<int64_t*>(d), reinterpret_cast<const int64_t*>(s), mask, n);
    }
    return keep_result(r, entry);
}

// x # y: item i of y repeated x[i] times (a single count repeats every item); ranks 1 and
// unbounded. length error: x and the items of y differ in number; domain error: a count
// below 0 or not an integer; limit error: a total over 32 bits.
Array* copy(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, copy);  // lists of x
    Mark m = temp_mark();
    if (x->type == BOOL && x->rank == 1) return select_items(x, y, m);
    Array* counts = to_int(x);
    if (!counts) return nullptr;
    int64_t items = item_count(y);
    if (counts->rank && y->rank && counts->atoms != items) return signal_error(LENGTH_ERROR);  // 1 0 # 1 2 3
    const int32_t* v = int_atoms(counts);
    int64_t t = 0;
    for (int32_t i = 0; i < counts->atoms; ++i) {
        if (v[i] < 0) return signal_error(DOMAIN_ERROR);
        t += v[i];
        if ((i & 0xFFFFF) == 0xFFFFF && !poll_break()) return keep_result(nullptr, m);  // long lists of counts
    }
    if (too_large(t)) return signal_error(LIMIT_ERROR);
    bool single = counts->atoms == 1;
    if (single) t *= items;  // each item repeated v[0] times
    if (too_large(t)) return signal_error(LIMIT_ERROR);
    size_t size = atom_size(y->type);
    if (y->rank == 0) {  // scalar y: t copies of y
        Array* r = new_array(y->type, t, 1, nullptr);
        if (!r) return nullptr;
        if (!fill_bytes(size_t(t) * size, atoms_of(r), size, atoms_of(y))) return keep_result(nullptr, m);
        return keep_result(r, m);
    }
    int64_t cell = item_size(y);
    if (too_large(t * cell)) return signal_error(LIMIT_ERROR);
    Array* r = new_array(y->type, t * cell, y->rank, y->shape);
    if (!r) return nullptr;
    r->shape[0] = int32_t(t);
    size_t item_bytes = size_t(cell) * size;
    if (item_bytes == 0 || t == 0) return keep_result(r, m);
    uint8_t* d = atoms_of(r);
    const uint8_t* s = atoms_of(y);
    if (single) {
        size_t c = size_t(v[0]);
        for (int64_t i = 0; i < items; ++i, d += c * item_bytes) {
            bool go_on = ((i & 0xFFFF) != 0xFFFF || poll_break()) &&  // many short fills
                         fill_bytes(c * item_bytes, d, item_bytes, s + i * item_bytes);
            if (!go_on) return keep_result(nullptr, m);
        }
    } else {
        if (!repeat_items(d, s, v, items, item_bytes)) return keep_result(nullptr, m);
    }
    return keep_result(r, m);
}

// ---- , ------------------------------------------------------------------------------
// , y: the atoms of y as a list.
Array* ravel(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* r = new_array(y->type, y->atoms, 1, nullptr);
    if (r && !copy_bytes(atoms_of(r), atoms_of(y), size_t(y->atoms) * atom_size(y->type))) return nullptr;
    return r;
}

// Copies src (shape s) into the top-left corner of dst (shape d), both of the given rank
// with every length of s at most the one of d. Trailing axes where the two agree form one
// run of bytes; the earlier axes are counted through with an odometer.
static void place_corner(uint8_t* dst, const int32_t* d, const uint8_t* src, const int32_t* s, int rank,
                         size_t size) {
    for (int k = 0; k < rank; ++k)
        if (s[k] == 0) return;
    int j = rank - 1;  // the last axis where the lengths differ
    while (j >= 0 && s[j] == d[j]) --j;
    size_t run = size;
    for (int k = rank - 1; k >= std::max(j, 0); --k) run *= size_t(s[k]);
    if (j <= 0) {  // one run, at the start
        copy_bytes(dst, src, run);  // a break stops it; the caller sees the error
        return;
    }
    size_t stride[MAX_RANK + 1];  // bytes per step of each axis in dst
    stride[rank - 1] = size;
    for (int k = rank - 2; k >= 0; --k) stride[k] = stride[k + 1] * size_t(d[k + 1]);
    int32_t index[MAX_RANK + 1] = {};
    for (;;) {
        size_t offset = 0;
        for (int k = 0; k < j; ++k) offset += size_t(index[k]) * stride[k];
        std::memcpy(dst + offset, src, run);
        src += run;
        int k = j - 1;
        while (k >= 0 && ++index[k] == s[k]) index[k--] = 0;
        if (k < 0) return;
    }
}

// Writes argument a's part of an append result: n atoms of type t at dst, shaped
// part_shape (rank axes: a's item count, then the common item shape), a padded with fill.
// False after "break" (the long fills and copies poll for one).
static bool write_part(uint8_t* dst, Array* a, int64_t n, const int32_t* part_shape, int rank, size_t size,
                       uint32_t t) {
    if (n == 0) return true;
    if (a->atoms == 0)  // an empty argument leaves fill
        return fill_bytes(size_t(n) * size, dst, size, fill_atom(t));
    if (a->rank == 0)  // a scalar fills its whole item
        return fill_bytes(size_t(n) * size, dst, size, atoms_of(a));
    if (a->atoms == n)  // already the item shape
        return copy_bytes(dst, atoms_of(a), size_t(n) * size);
    // padded: leading axes of length 1, then fill around it
    if (!fill_bytes(size_t(n) * size, dst, size, fill_atom(t))) return false;
    int32_t s[MAX_RANK + 1];
    int lead = rank - a->rank;
    for (int k = 0; k < lead; ++k) s[k] = 1;
    std::memcpy(s + lead, a->shape, 4 * size_t(a->rank));
    place_corner(dst, part_shape, atoms_of(a), s, rank, size);
    return !poll_interrupt();
}

// The join type of x and y (empty arguments take no part) with both converted to it;
// 0 after an error.
static uint32_t unify_pair(Array** x, Array** y) {
    Array* a = *x;
    Array* b = *y;
    uint32_t t;
    if (a->atoms == 0 && b->atoms == 0) t = std::max(a->type, b->type);
    else if (a->atoms == 0) t = b->type;
    else if (b->atoms == 0) t = a->type;
    else t = join_type(a->type, b->type);
    if (!t) {
        signal_error(DOMAIN_ERROR);  // 'ab' , 1
        return 0;
    }
    if (a->atoms && !(*x = to_common_type(a, t))) return 0;
    if (b->atoms && !(*y = to_common_type(b, t))) return 0;
    return t;
}

// x , y: the items of x followed by the items of y, both brought to one type, one item
// shape (padded with fill) and one rank (an argument of lower rank is one item); ranks
// unbounded. domain error: incompatible types; limit error: more than 32 bits of atoms.
Array* append(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    uint32_t t = unify_pair(&x, &y);
    if (!t) return nullptr;
    size_t size = atom_size(t);
    int rank = std::max(x->rank, y->rank);
    if (rank <= 1) {  // lists and scalars: the atoms one after the other
        Array* r = new_array(t, int64_t(x->atoms) + y->atoms, 1, nullptr);
        if (!r) return nullptr;
        bool done = copy_bytes(atoms_of(r), atoms_of(x), size_t(x->atoms) * size) &&
                    copy_bytes(atoms_of(r) + size_t(x->atoms) * size, atoms_of(y), size_t(y->atoms) * size);
        return keep_result(done ? r : nullptr, m);
    }
    Array* big = x->rank == rank ? x : y;
    Array* other = big == x ? y : x;
    int32_t shape[MAX_RANK + 1];  // items, then the item shape
    std::memcpy(shape + 1, big->shape + 1, 4 * size_t(rank - 1));
    int covered = other->rank == rank ? rank - 1 : other->rank;
    const int32_t* o = other->rank == rank ? other->shape + 1 : other->shape;
    for (int k = 0; k < covered; ++k) {  // trailing axes aligned: the larger length
        int32_t& s = shape[rank - covered + k];
        s = std::max(s, o[k]);
    }
    if (other->rank)  // the lower-rank argument has leading axes of length 1
        for (int k = 1; k < rank - covered; ++k) shape[k] = std::max(shape[k], 1);
    int64_t cell = bounded_product(rank - 1, shape + 1);
    int64_t ix = x->rank == rank ? x->shape[0] : 1, iy = y->rank == rank ? y->shape[0] : 1;
    int64_t items = ix + iy;
    if (too_large(items) || too_large(items * cell)) return signal_error(LIMIT_ERROR);
    shape[0] = int32_t(items);
    Array* r = new_array(t, items * cell, rank, shape);
    if (!r) return nullptr;
    shape[0] = int32_t(ix);
    bool written = write_part(atoms_of(r), x, ix * cell, shape, rank, size, t);
    shape[0] = int32_t(iy);
    written = written && write_part(atoms_of(r) + size_t(ix * cell) * size, y, iy * cell, shape, rank, size, t);
    return keep_result(written ? r : nullptr, m);
}

// ---- ,. -----------------------------------------------------------------------------
// ,. y: a table of the items of y, each item ravelled: shape (items, atoms per item).
Array* ravel_items(Array* y, Array* self) {
    if (!y) return nullptr;
    if (too_large(item_size(y))) return signal_error(LIMIT_ERROR);  // an empty y with long axes
    int32_t shape[2] = {int32_t(item_count(y)), int32_t(item_size(y))};
    Array* r = new_array(y->type, y->atoms, 2, shape);
    if (r && !copy_bytes(atoms_of(r), atoms_of(y), size_t(y->atoms) * atom_size(y->type))) return nullptr;
    return r;
}

// x ,. y: the items of x joined to the items of y, row by row; ranks unbounded, the
// items appended pairwise when either argument has rank above 2. length error: row
// counts that differ (a scalar goes with any count); domain error: incompatible types.
Array* stitch(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    uint32_t t = unify_pair(&x, &y);
    if (!t) return nullptr;
    if (x->rank > 2 || y->rank > 2) return keep_result(rank_dyad(x, y, self, -1, -1, append), m);
    if (x->rank == 0 && y->rank == 0) return keep_result(append(x, y, nullptr), m);
    int64_t rows = x->rank ? x->shape[0] : y->shape[0];
    if (x->rank && y->rank && x->shape[0] != y->shape[0]) return signal_error(LENGTH_ERROR);  // 1 2 ,. 4 5 6
    int64_t cx = x->rank == 2 ? x->shape[1] : 1, cy = y->rank == 2 ? y->shape[1] : 1;
    if (too_large(cx + cy) || too_large(rows * (cx + cy))) return signal_error(LIMIT_ERROR);
    int32_t shape[2] = {int32_t(rows), int32_t(cx + cy)};
    Array* r = new_array(t, rows * (cx + cy), 2, shape);
    if (!r) return nullptr;
    size_t size = atom_size(t), bx = size_t(cx) * size, by = size_t(cy) * size;
    uint8_t* d = atoms_of(r);
    const uint8_t* sx = atoms_of(x);
    const uint8_t* sy = atoms_of(y);
    size_t step_x = x->rank ? bx : 0, step_y = y->rank ? by : 0;  // a scalar is every row
    for (int64_t i = 0; i < rows; ++i) {
        std::memcpy(d, sx + size_t(i) * step_x, bx);
        std::memcpy(d + bx, sy + size_t(i) * step_y, by);
        d += bx + by;
    }
    return keep_result(r, m);
}

// ---- ,: -----------------------------------------------------------------------------
// ,: y (itemize): the atoms of y under the shape 1 , $ y.
Array* itemize(Array* y, Array* self) {
    if (!y) return nullptr;
    int32_t shape[MAX_RANK + 1];
    shape[0] = 1;
    std::memcpy(shape + 1, y->shape, 4 * size_t(y->rank));
    Array* r = new_array(y->type, y->atoms, int64_t(y->rank) + 1, shape);
    if (r && !copy_bytes(atoms_of(r), atoms_of(y), size_t(y->atoms) * atom_size(y->type))) return nullptr;
    return r;
}

// x ,: y (laminate): x and y as the two items of a new array, padded with fill to a common
// item shape; two scalars give a 2-by-1 table. Errors as for append.
Array* laminate(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    if (x->rank == 0 && y->rank == 0) y = ravel_items(y, nullptr);  // 1 ,: 2 is a 2-by-1 table
    else if (y->rank) y = itemize(y, nullptr);
    if (x->rank) x = itemize(x, nullptr);
    return keep_result(append(x, y, nullptr), m);
}

}  // namespace zu
