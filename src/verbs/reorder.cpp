// verbs/reorder.cpp: reverse and rotate (|.), transpose (|:), cycle and direct forms of
// permutations and permuting by them (C.), anagram indices (A.).
// Permutations end in a gather of whole items; transposes gather atoms at computed
// strides, the plain table transpose in cache-sized blocks.
#include "verbs/reorder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {

static bool is_boxed(const Array* a) { return a->type & (BOXED | BOXFILL); }
static Array* content_of(Array* a, int64_t i) {
    return a->type == BOXFILL ? box_atoms(a)[2 * i + 1] : box_atoms(a)[i];
}

// ---- permutations ---------------------------------------------------------------------

Array* standard_perm(int64_t n, Array* p) {
    if (!p) return nullptr;
    Mark m = temp_mark();
    Array* v = normalize_indices(n, p);
    if (!v) return nullptr;
    Array* r = new_array(INT, n, 1, nullptr);
    Array* marks = new_array(BOOL, n, 1, nullptr);  // scratch: the elements p names
    if (!r || !marks) return nullptr;
    uint8_t* named = bool_atoms(marks);
    std::memset(named, 0, size_t(n));
    for (int32_t i = 0; i < v->atoms; ++i) {
        uint8_t& seen = named[int_atoms(v)[i]];
        if (seen) return signal_error(INDEX_ERROR);  // a duplicate leaves the result short
        seen = 1;
    }
    int32_t* q = int_atoms(r);
    for (int64_t j = 0; j < n; ++j)
        if (!named[j]) *q++ = int32_t(j);
    std::memcpy(q, int_atoms(v), 4 * size_t(v->atoms));
    return keep_result(r, m);
}

// 1 + the largest element of p, -1 after an error.
static int64_t size_of_perm(Array* p) {
    Mark m = temp_mark();
    Array* v = to_int(p);
    if (!v) return -1;
    int64_t n = 0;
    for (int32_t i = 0; i < v->atoms; ++i) n = std::max<int64_t>(n, int64_t(int_atoms(v)[i]) + 1);
    pop_to(m);
    return n;
}

Array* direct_to_cycles(Array* q) {
    if (!q) return nullptr;
    Mark m = temp_mark();
    int64_t n = q->atoms;
    const int32_t* p = int_atoms(q);
    // scratch: positions visited, the cycle being traced, and each cycle filed under its
    // largest element, so that reading them in element order sorts them
    Array* marks = new_array(BOOL, n, 1, nullptr);
    Array* trace = new_array(INT, n, 1, nullptr);
    Array* filed = new_array(BOXED, n, 1, nullptr);
    if (!marks || !trace || !filed) return nullptr;
    uint8_t* visited = bool_atoms(marks);
    std::memset(visited, 0, size_t(n));
    int32_t* cycle = int_atoms(trace);
    int64_t count = 0;
    for (int64_t start = 0; start < n; ++start) {
        if (visited[start]) continue;
        int64_t length = 0;
        for (int64_t i = start; !visited[i]; i = p[i]) {
            visited[i] = 1;
            cycle[length++] = int32_t(i);
        }
        int32_t* largest = std::max_element(cycle, cycle + length);
        std::rotate(cycle, largest, cycle + length);  // the largest element first
        Array* c = new_array(INT, length, 1, nullptr);
        if (!c) return nullptr;
        std::memcpy(int_atoms(c), cycle, 4 * size_t(length));
        box_atoms(filed)[cycle[0]] = c;
        ++count;
    }
    Array* r = new_array(BOXED, count, 1, nullptr);
    if (!r) return nullptr;
    Array** out = box_atoms(r);
    for (int64_t e = 0; e < n; ++e)
        if (box_atoms(filed)[e]) *out++ = box_atoms(filed)[e];
    return keep_result(r, m);
}

static Array* cycles_to_direct_of(int64_t n, Array* cycles) {
    Mark m = temp_mark();
    Array* r = int_range(n, 0, 1);
    if (!r) return nullptr;
    int32_t* p = int_atoms(r);
    Array* stamps = new_array(INT, n, 1, nullptr);  // scratch: the cycle that last named a position
    if (!stamps) return nullptr;
    int32_t* stamp = int_atoms(stamps);
    std::fill(stamp, stamp + n, -1);
    for (int32_t c = cycles->atoms - 1; c >= 0; --c) {  // from the last cycle to the first
        Array* e = normalize_indices(n, content_of(cycles, c));
        if (!e) return nullptr;
        const int32_t* at = int_atoms(e);
        for (int32_t i = 0; i < e->atoms; ++i) {
            if (stamp[at[i]] == c) return signal_error(INDEX_ERROR);  // named twice in one cycle
            stamp[at[i]] = c;
        }
        if (e->atoms < 2) continue;
        int32_t first = p[at[0]];  // each value moves one place towards the front
        for (int32_t i = 0; i + 1 < e->atoms; ++i) p[at[i]] = p[at[i + 1]];
        p[at[e->atoms - 1]] = first;
    }
    return keep_result(r, m);
}

Array* cycles_to_direct(Array* n, Array* cycles) {
    if (!n || !cycles) return nullptr;
    if (n->type != INT || n->rank != 0 || int_atoms(n)[0] < 0) return signal_error(INDEX_ERROR);
    return cycles_to_direct_of(int_atoms(n)[0], cycles);
}

// The elements of all the boxes of a boxed array as one INT list.
static Array* raze_to_int(Array* boxes) {
    Mark m = temp_mark();
    int64_t total = 0;
    Array* converted = new_array(BOXED, boxes->atoms, 1, nullptr);  // scratch
    if (!converted) return nullptr;
    Array** parts = box_atoms(converted);
    for (int32_t i = 0; i < boxes->atoms; ++i) {
        Array* v = parts[i] = to_int(content_of(boxes, i));
        if (!v) return nullptr;
        total += v->atoms;
    }
    if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    Array* r = new_array(INT, total, 1, nullptr);
    if (!r) return nullptr;
    int32_t* q = int_atoms(r);
    for (int32_t i = 0; i < boxes->atoms; ++i) {
        std::memcpy(q, int_atoms(parts[i]), 4 * size_t(parts[i]->atoms));
        q += parts[i]->atoms;
    }
    return keep_result(r, m);
}

// The direct form of a permutation argument: standardised when direct, converted when
// given as boxed cycles.
static Array* direct_form(Array* y) {
    Mark m = temp_mark();
    if (is_boxed(y)) {
        int64_t n = size_of_perm(raze_to_int(y));
        if (n < 0) return nullptr;
        return keep_result(cycles_to_direct_of(n, y), m);
    }
    int64_t n = size_of_perm(y);
    if (n < 0) return nullptr;
    return keep_result(standard_perm(n, y), m);
}

Array* inverse_perm(Array* p) {
    if (!p) return nullptr;
    Mark m = temp_mark();
    Array* v = to_int(p);
    if (!v) return nullptr;
    int64_t n = 0;
    for (int32_t i = 0; i < v->atoms; ++i) {
        int64_t e = int_atoms(v)[i];
        n = std::max(n, (e >= 0 ? e : -1 - e) + 1);
    }
    Array* q = standard_perm(n, v);
    if (!q) return nullptr;
    Array* r = new_array(INT, n, 1, nullptr);
    if (!r) return nullptr;
    for (int64_t i = 0; i < n; ++i) int_atoms(r)[int_atoms(q)[i]] = int32_t(i);
    return keep_result(r, m);
}

// ---- |. -------------------------------------------------------------------------------

// Atoms (or bytes) moved between two polls for a break by the long loops below.
constexpr int64_t POLL_BYTES = int64_t(1) << 20;

template <typename T>
static void reverse_atoms(T* d, const T* s, int64_t n) {
    for (int64_t i = 0; i < n; ++i) d[i] = s[n - 1 - i];
}

// |. y: the items of y in reverse order; a scalar gives a copy.
Array* reverse(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank == 0) return copy_array(y);
    Array* r = new_array(y->type, y->atoms, y->rank, y->shape);
    if (!r) return nullptr;
    int64_t n = y->shape[0];
    size_t item = size_t(item_size(y)) * atom_size(y->type);
    // in blocks of items, with a poll for a break between them: block k of the result is
    // the block of y as far from its end, reversed
    const int64_t block = item > 1 ? std::max<int64_t>(1, POLL_BYTES / int64_t(item)) : POLL_BYTES;
    for (int64_t start = 0; start < n; start += block) {
        if (start && !poll_break()) return nullptr;
        const int64_t c = std::min(block, n - start);
        uint8_t* d = atoms_of(r) + size_t(start) * item;
        const uint8_t* s = atoms_of(y) + size_t(n - start - c) * item;
        switch (item) {
        case 0: break;
        case 1: reverse_atoms(d, s, c); break;
        case 2: reverse_atoms(reinterpret_cast<int16_t*>(d), reinterpret_cast<const int16_t*>(s), c); break;
        case 4: reverse_atoms(reinterpret_cast<int32_t*>(d), reinterpret_cast<const int32_t*>(s), c); break;
        case 8: reverse_atoms(reinterpret_cast<int64_t*>(d), reinterpret_cast<const int64_t*>(s), c); break;
        default:
            for (int64_t i = 0; i < c; ++i) std::memcpy(d + size_t(i) * item, s + size_t(c - 1 - i) * item, item);
        }
    }
    return r;
}

// x |. y: the items of y rotated x places (a positive x moves items from the front to the
// back); ranks 0 and unbounded, so each atom of x rotates the whole of y. domain error:
// a non-integral x.
Array* rotate(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank) return rank_dyad(x, y, self, 0, UNBOUNDED, rotate);  // 1 2 |. y
    Mark m = temp_mark();
    Array* v = to_int(x);
    if (!v) return nullptr;
    int64_t n = item_count(y);
    if (n == 0 || y->rank == 0) return keep_result(copy_array(y), m);
    int64_t start = ((int64_t(int_atoms(v)[0]) % n) + n) % n;  // the item that comes first
    Array* r = new_array(y->type, y->atoms, y->rank, y->shape);
    if (!r) return nullptr;
    size_t item = size_t(item_size(y)) * atom_size(y->type);
    size_t front = size_t(start) * item, total = size_t(n) * item;
    bool done = copy_bytes(atoms_of(r), atoms_of(y) + front, total - front) &&
                copy_bytes(atoms_of(r) + (total - front), atoms_of(y), front);
    return keep_result(done ? r : nullptr, m);
}

// ---- |: -------------------------------------------------------------------------------

// A rows-by-columns table of T transposed in square blocks of about 16K bytes, so that
// both the reads and the writes of a block stay in cache; within a block the writes run
// along result rows.
template <typename T>
static bool transpose_table(T* d, const T* s, int64_t rows, int64_t columns) {
    constexpr int64_t B = sizeof(T) <= 4 ? 64 : 32;
    int64_t blocks = 0;
    for (int64_t i0 = 0; i0 < rows; i0 += B) {
        int64_t i1 = std::min(rows, i0 + B);
        for (int64_t j0 = 0; j0 < columns; j0 += B) {
            if ((++blocks & 63) == 0 && !poll_break()) return false;  // a poll each 64 blocks
            int64_t j1 = std::min(columns, j0 + B);
            for (int64_t j = j0; j < j1; ++j)
                for (int64_t i = i0; i < i1; ++i) d[j * rows + i] = s[i * columns + j];
        }
    }
    return true;
}

struct Atom16 {
    uint64_t a, b;
};

// |: of a table: shape (columns, rows), atom (i, j) is atom (j, i) of y.
static Array* table_transpose(Array* y) {
    int32_t shape[2] = {y->shape[1], y->shape[0]};
    Array* r = new_array(y->type, y->atoms, 2, shape);
    if (!r) return nullptr;
    int64_t rows = y->shape[0], columns = y->shape[1];
    void* d = atoms_of(r);
    const void* s = atoms_of(y);
    bool done = false;
    switch (atom_size(y->type)) {
    case 1: done = transpose_table(static_cast<uint8_t*>(d), static_cast<const uint8_t*>(s), rows, columns); break;
    case 4: done = transpose_table(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(s), rows, columns); break;
    case 8: done = transpose_table(static_cast<uint64_t*>(d), static_cast<const uint64_t*>(s), rows, columns); break;
    case 16: done = transpose_table(static_cast<Atom16*>(d), static_cast<const Atom16*>(s), rows, columns); break;
    default: zu_assert(false);
    }
    return done ? r : nullptr;
}

template <typename T>
static void gather_strided(T* d, const T* s, int64_t n, int64_t stride) {
    for (int64_t i = 0; i < n; ++i) d[i] = s[i * stride];
}

Array* transpose_general(Array* q, Array* y) {
    if (!q || !y) return nullptr;
    Mark before = temp_mark();
    Array* axes = to_int(q);
    if (!axes) return nullptr;
    int rank = y->rank;
    if (axes->atoms != rank) return signal_error(LENGTH_ERROR);
    if (rank == 0) return keep_result(copy_array(y), before);
    const int32_t* to = int_atoms(axes);
    int m = 0;
    for (int k = 0; k < rank; ++k) {
        if (to[k] < 0 || to[k] >= rank) return signal_error(INDEX_ERROR);
        m = std::max(m, to[k] + 1);
    }
    int32_t length[MAX_RANK + 1];
    for (int j = 0; j < m; ++j) {  // a result axis: the shortest of the axes sent to it
        length[j] = -1;
        for (int k = 0; k < rank; ++k)
            if (to[k] == j) length[j] = length[j] < 0 ? y->shape[k] : std::min(length[j], y->shape[k]);
        if (length[j] < 0) return signal_error(INDEX_ERROR);  // result axis j never named
    }
    // an empty y sends its empty axis to some result axis, so the product is 0 then
    Array* r = new_array(y->type, bounded_product(m, length), m, length);
    if (!r) return nullptr;
    if (r->atoms == 0) return keep_result(r, before);
    int64_t stride_of_y[MAX_RANK + 1];  // y has atoms: its strides stay below its count
    stride_of_y[rank - 1] = 1;
    for (int k = rank - 2; k >= 0; --k) stride_of_y[k] = stride_of_y[k + 1] * y->shape[k + 1];
    int64_t stride[MAX_RANK + 1] = {};  // the strides of the axes sent to a result axis, summed
    for (int k = 0; k < rank; ++k) stride[to[k]] += stride_of_y[k];
    size_t size = atom_size(y->type);
    const uint8_t* s = atoms_of(y);
    uint8_t* d = atoms_of(r);
    int64_t run = length[m - 1], step = stride[m - 1];
    int32_t index[MAX_RANK + 1] = {};
    int64_t since_poll = 0;
    for (;;) {  // the last result axis in one strided run, the others by odometer
        since_poll += run;
        if (since_poll >= POLL_BYTES) {
            if (!poll_break()) return keep_result(nullptr, before);
            since_poll = 0;
        }
        int64_t offset = 0;
        for (int j = 0; j < m - 1; ++j) offset += index[j] * stride[j];
        const uint8_t* from = s + size_t(offset) * size;
        switch (size) {
        case 1: gather_strided(d, from, run, step); break;
        case 4: gather_strided(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(from), run, step); break;
        case 8: gather_strided(reinterpret_cast<uint64_t*>(d), reinterpret_cast<const uint64_t*>(from), run, step); break;
        default:
            for (int64_t i = 0; i < run; ++i) std::memcpy(d + size_t(i) * size, from + size_t(i * step) * size, size);
        }
        d += size_t(run) * size;
        int j = m - 2;
        while (j >= 0 && ++index[j] == length[j]) index[j--] = 0;
        if (j < 0) break;
    }
    return keep_result(r, before);
}

// |: y: the axes of y in reverse order; a list or scalar gives a copy.
Array* transpose(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank < 2) return copy_array(y);
    if (y->rank == 2) return table_transpose(y);
    Mark m = temp_mark();
    Array* q = int_range(y->rank, y->rank - 1, -1);
    return keep_result(transpose_general(q, y), m);
}

// x |: y: the axes named in x moved to the end in the order of x, the others first in
// their order; a boxed x sends the axes of each box to one result axis (their diagonal);
// ranks 1 and unbounded. index error: an axis out of range or named twice; domain error:
// non-integral axes.
Array* transpose_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, transpose_dyad);  // lists of x
    Mark m = temp_mark();
    int rank = y->rank;
    Array* q = new_array(INT, rank, 1, nullptr);
    if (!q) return nullptr;
    int32_t* to = int_atoms(q);
    if (is_boxed(x)) {
        Array* named = standard_perm(rank, raze_to_int(x));  // range and duplicates
        if (!named) return nullptr;
        int boxes = x->atoms;
        int free_axes = rank;
        for (int b = 0; b < boxes; ++b) free_axes -= content_of(x, b)->atoms;
        for (int i = 0; i < free_axes; ++i) to[int_atoms(named)[i]] = i;  // unnamed axes first
        int j = free_axes, at = free_axes;
        for (int b = 0; b < boxes; ++b) {
            int n = content_of(x, b)->atoms;
            if (n == 0) continue;
            for (int i = 0; i < n; ++i) to[int_atoms(named)[at + i]] = j;
            at += n;
            ++j;
        }
        return keep_result(transpose_general(q, y), m);
    }
    Array* p = standard_perm(rank, x);
    if (!p) return nullptr;
    const int32_t* axis = int_atoms(p);
    bool identity = true;
    for (int i = 0; i < rank; ++i) {
        to[axis[i]] = i;  // the inverse permutation: where each axis of y goes
        identity = identity && axis[i] == i;
    }
    if (identity) return keep_result(copy_array(y), m);
    if (rank == 2) return keep_result(table_transpose(y), m);  // 1 0 |: a table
    return keep_result(transpose_general(q, y), m);
}

// ---- C. -------------------------------------------------------------------------------

// C. y: a direct permutation in standard cycle form, or boxed cycles in direct form;
// rank 1. index error: elements out of range or repeated; domain error: non-integers.
Array* cycle_direct(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, cycle_direct);  // each list of y
    Mark m = temp_mark();
    if (is_boxed(y)) return keep_result(direct_form(y), m);
    return keep_result(direct_to_cycles(direct_form(y)), m);
}

// x C. y: the items of y permuted by x, a direct form (partial ones standardised, so the
// named items move to the end) or boxed cycles; ranks 1 and unbounded. Errors as C. y.
Array* permute(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, permute);  // lists of x
    Mark m = temp_mark();
    int64_t n = item_count(y);
    Array* p = is_boxed(x) ? cycles_to_direct_of(n, x) : standard_perm(n, x);
    return keep_result(from(p, y, nullptr), m);
}

// ---- A. -------------------------------------------------------------------------------

// Counts over positions 0..n-1 with prefix sums and the search for the k-th one left: a
// Fenwick tree in n + 1 words of scratch that the caller provides.
struct CountTree {
    int32_t* t;  // 1-based
    int64_t n;
    CountTree(int32_t* words, int64_t size, bool full) : t(words), n(size) {
        t[0] = 0;
        for (int64_t i = 1; i <= n; ++i) t[i] = full ? int32_t(i & -i) : 0;
    }
    void add(int64_t i, int32_t v) {
        for (++i; i <= n; i += i & -i) t[i] += v;
    }
    int64_t below(int64_t i) const {  // the count at positions below i
        int64_t s = 0;
        for (; i > 0; i -= i & -i) s += t[i];
        return s;
    }
    int64_t kth(int64_t k) const {  // the position of the (k+1)-th one
        int64_t at = 0, high = 1;
        while (high * 2 <= n) high *= 2;
        for (int64_t step = high; step; step /= 2)
            if (at + step <= n && t[at + step] <= k) {
                at += step;
                k -= t[at];
            }
        return at;
    }
};

// A. y: the position of the permutation y (direct, or boxed cycles) among all
// permutations of its order in ascending order; rank 1. An INT, or a FLOAT when the
// index passes 32 bits. Errors as C. y.
Array* anagram_index(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, anagram_index);  // each list of y
    Mark m = temp_mark();
    Array* p = direct_form(y);
    if (!p) return nullptr;
    int64_t n = p->atoms;
    Array* digits = new_array(INT, n, 1, nullptr);  // scratch: later elements that are smaller
    Array* tree = new_array(INT, n + 1, 1, nullptr);
    if (!digits || !tree) return nullptr;
    const int32_t* v = int_atoms(p);
    int32_t* digit = int_atoms(digits);
    CountTree seen(int_atoms(tree), n, false);
    for (int64_t k = n - 1; k >= 0; --k) {
        digit[k] = int32_t(seen.below(v[k]));
        seen.add(v[k], 1);
    }
    int64_t exact = 0;  // digits read in the radices n, n-1, ..., 1
    double approximate = 0;
    bool fits = true;
    for (int64_t k = 0; k < n; ++k) {
        approximate = approximate * double(n - k) + double(digit[k]);
        if (fits && (__builtin_mul_overflow(exact, n - k, &exact) || __builtin_add_overflow(exact, digit[k], &exact)))
            fits = false;
    }
    Array* r = fits && exact <= INT32_MAX ? scalar_int(int32_t(exact))
                                          : scalar_float(fits ? double(exact) : approximate);
    return keep_result(r, m);
}

// The permutation of order n with anagram index a (-n! <= a < n!) written to p, with
// n words of digit scratch and n + 1 words of tree scratch.
static void anagram_perm(double a, int64_t n, int32_t* p, int32_t* digit, int32_t* tree) {
    // the digits in the radices n, n-1, ..., 1, least significant first; a negative index
    // counts from the end, which floor division gives directly
    std::fill(digit, digit + n, 0);
    if (a >= -9.2e18 && a < 9.2e18) {
        int64_t v = int64_t(a);
        for (int64_t k = n - 1; k >= 0 && v != 0; --k) {
            int64_t radix = n - k;
            if (v == -1) {  // the rest of the digits are the largest of their radices
                for (int64_t j = k; j >= 0; --j) digit[j] = int32_t(n - j - 1);
                break;
            }
            int64_t q = v / radix, m = v % radix;
            if (m < 0) m += radix, q -= 1;
            digit[k] = int32_t(m);
            v = q;
        }
    } else {  // past 64 bits the index is a double and so are its digits
        double v = a;
        for (int64_t k = n - 1; k >= 0 && v != 0; --k) {
            double radix = double(n - k), q = std::floor(v / radix);
            digit[k] = int32_t(std::max(0.0, std::min(radix - 1, v - q * radix)));
            v = q;
        }
    }
    // each digit picks the next element among those left, in ascending order
    CountTree left(tree, n, true);
    for (int64_t k = 0; k < n; ++k) {
        int64_t e = left.kth(digit[k]);
        p[k] = int32_t(e);
        left.add(e, -1);
    }
}

// x A. y: the items of y permuted by the permutation with anagram index x, one permuted
// copy of y per atom of x (a negative x counts from the end: _1 A. y reverses y); ranks 0
// and unbounded. index error: x outside -n!..n!-1; domain error: a non-integral x.
Array* anagram(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    int64_t n = item_count(y);
    Array* v = (x->type & (BOOL | INT)) || x->atoms == 0 ? to_int(x) : convert_type(x, FLOAT);
    if (!v) return nullptr;
    double limit = 1;  // n!, as a double (infinite past 170)
    for (int64_t i = 2; i <= n && limit < positive_infinity; ++i) limit *= double(i);
    if (int64_t(x->rank) + 1 > MAX_RANK) return signal_error(LIMIT_ERROR);
    if (int64_t(v->atoms) * n > INT32_MAX) return signal_error(LIMIT_ERROR);
    int32_t shape[MAX_RANK + 1];
    std::memcpy(shape, x->shape, 4 * size_t(x->rank));
    shape[x->rank] = int32_t(n);
    Array* perms = new_array(INT, int64_t(v->atoms) * n, x->rank + 1, shape);
    Array* digits = new_array(INT, n, 1, nullptr);  // scratch
    Array* tree = new_array(INT, n + 1, 1, nullptr);
    if (!perms || !digits || !tree) return nullptr;
    for (int32_t i = 0; i < v->atoms; ++i) {
        double a;
        if (v->type == INT) {
            a = int_atoms(v)[i];
        } else {
            a = float_atoms(v)[i];
            double whole = std::nearbyint(a);
            if (!standard_equal(a, whole)) return signal_error(DOMAIN_ERROR);
            a = whole;
        }
        if (!(a >= -limit && a < limit)) return signal_error(INDEX_ERROR);  // 6 A. 'abc'
        anagram_perm(a, n, int_atoms(perms) + size_t(i) * size_t(n), int_atoms(digits), int_atoms(tree));
    }
    return keep_result(select_cells(perms, y, 1), m);
}

}  // namespace zu
