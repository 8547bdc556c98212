// verbs/search.cpp: index-of (i.) and the verbs built on it: membership (e.), less (-.),
// nub (~.), nub sieve (~:), self-classify (=) and raze-in (e. y); match (-:), string
// search (E.) and the integers (i. y).
// Items are compared whole: exactly for BOOL, CHAR and INT, within the comparison
// tolerance for FLOAT, COMPLEX and boxes. A lookup goes through a 256-entry byte table, a
// direct table of small integers or an open-addressing hash table of prime size.
#include "verbs/search.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include "atomic/atomic.h"
#include "atomic/machine.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "verbs/grade.h"
#include "verbs/raze.h"
#include "verbs/shape.h"

namespace zu {

// ---- match ----------------------------------------------------------------------------

static bool is_boxed(const Array* a) { return a->type & (BOXED | BOXFILL); }

// Atom i of a BOOL, INT or FLOAT array as a double; with a COMPLEX array as a complex.
static double real_at(Array* a, int64_t i) {
    switch (a->type) {
    case BOOL: return bool_atoms(a)[i];
    case INT: return int_atoms(a)[i];
    default: return float_atoms(a)[i];
    }
}
static Complex complex_at(Array* a, int64_t i) {
    return a->type == COMPLEX ? complex_atoms(a)[i] : Complex{real_at(a, i), 0};
}
static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The atoms of two unboxed arrays of compatible types and one atom count, compared in the
// larger type: exactly (identical bytes) unless the tolerance applies to FLOAT or COMPLEX.
static bool same_atoms(Array* a, Array* b) {
    const uint32_t t = std::max(a->type, b->type);
    const int64_t n = a->atoms;
    const bool tolerant = tolerance.comparison != 0;
    if (a->type == b->type) {
        if (t == FLOAT && tolerant) {
            const double* p = float_atoms(a);
            const double* q = float_atoms(b);
            for (int64_t i = 0; i < n; ++i)
                if (!tolerant_equal(p[i], q[i])) return false;
            return true;
        }
        if (t == COMPLEX && tolerant) {
            const Complex* p = complex_atoms(a);
            const Complex* q = complex_atoms(b);
            for (int64_t i = 0; i < n; ++i)
                if (!complex_tolerant_equal(p[i], q[i])) return false;
            return true;
        }
        return std::memcmp(atoms_of(a), atoms_of(b), size_t(n) * atom_size(t)) == 0;
    }
    // two numeric types: each atom is read in the larger one, as a conversion would make it
    switch (t) {
    case INT:  // BOOL against INT
        for (int64_t i = 0; i < n; ++i)
            if (real_at(a, i) != real_at(b, i)) return false;
        return true;
    case FLOAT:
        for (int64_t i = 0; i < n; ++i) {
            double u = real_at(a, i), v = real_at(b, i);
            if (tolerant ? !tolerant_equal(u, v) : !same_bits(u, v)) return false;
        }
        return true;
    default:  // COMPLEX
        for (int64_t i = 0; i < n; ++i) {
            Complex u = complex_at(a, i), v = complex_at(b, i);
            bool same = tolerant ? complex_tolerant_equal(u, v)
                                 : same_bits(u.re, v.re) && same_bits(u.im, v.im);
            if (!same) return false;
        }
        return true;
    }
}

static bool same_shape(const Array* a, const Array* b) {
    return a->atoms == b->atoms && a->rank == b->rank &&
           std::equal(a->shape, a->shape + a->rank, b->shape);
}

// The fill and the content of box i of a BOXED or BOXFILL array; a plain box has the
// BOOL 0 as its fill, and a missing half reads as the default pair (0, empty).
static Array* fill_at(Array* a, int64_t i) {
    Array* f = a->type == BOXFILL ? box_atoms(a)[2 * i] : nullptr;
    return f ? f : zero;
}
static Array* content_at(Array* a, int64_t i) {
    Array* c = a->type == BOXFILL ? box_atoms(a)[2 * i + 1] : box_atoms(a)[i];
    return c ? c : empty;
}

// Boxes are compared through a work list of pairs rather than by recursion, so that
// deeply nested boxes cannot exhaust the C++ stack. Nothing here calls back into match.
bool is_match(Array* x, Array* y) {
    if (!x || !y) return false;
    static std::vector<std::pair<Array*, Array*>> work;
    work.clear();
    work.emplace_back(x, y);
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (!same_shape(a, b)) return false;
        if (a->atoms == 0) continue;  // empty arrays of one shape match whatever their types
        if (!compatible_types(a->type, b->type)) return false;
        if (!is_boxed(a)) {
            if (!same_atoms(a, b)) return false;
            continue;
        }
        const bool fills = a->type == BOXFILL || b->type == BOXFILL;
        for (int64_t i = a->atoms - 1; i >= 0; --i) {
            Array* p = content_at(a, i);
            Array* q = content_at(b, i);
            // An array never matches one of its own atoms (the descent would not end): this
            // settles x -: <x at once, however deep x is.
            if (p == b || q == a) return false;
            work.emplace_back(p, q);
            if (fills) work.emplace_back(fill_at(a, i), fill_at(b, i));
        }
    }
    return true;
}

// x -: y: 1 when x and y have the same shape and equal items; ranks unbounded. Never an
// error: incompatible types simply do not match.
Array* match(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return is_match(x, y) ? one : zero;
}

// Atoms handled between two polls for a break in the long loops of this file: the hash
// walks miss the cache at nearly every item, so a few milliseconds' worth.
constexpr int64_t POLL_ATOMS = int64_t(1) << 16;

// ---- hashing --------------------------------------------------------------------------

// The table sizes: the first at least twice the number of items is used.
static const int64_t hash_primes[] = {
    131,      257,      521,      1031,      2053,      4099,      8209,      16411,
    32771,    65537,    131101,   262147,    524309,    1048583,   2097169,   4194319,
    8388617,  16777259, 33554467, 67108879,  134217757, 268435459, 536870923, 1073741827,
};

static int64_t table_size(int64_t n) {
    int64_t d = 2 * n;
    for (int64_t p : hash_primes)
        if (p >= d) return p;
    return d;
}

// The slot of a hash in a table of d slots: the hash is scattered by a multiplication and
// its top 32 bits scaled to d, so that hashes that differ only in a few bits (the upper
// halves of nearby doubles, integers that differ in their high bits) still spread out.
static inline int64_t slot_of(uint64_t h, int64_t d) {
    uint64_t mixed = (h * 0x9E3779B97F4A7C15ull) >> 32;
    return int64_t((mixed * uint64_t(d)) >> 32);
}

static uint64_t hash_bytes(const uint8_t* p, size_t k) {
    uint64_t h = 0x243F6A8885A308D3ull ^ k;
    size_t i = 0;
    for (; i + 8 <= k; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = (h ^ v) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < k) {
        uint64_t v = 0;
        std::memcpy(&v, p + i, k - i);
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return h;
}

// The bucket of a magnitude v >= 0 under tolerant comparison: its bits with the lowest
// bucket_shift bits of the mantissa dropped. Buckets are then at least twice as wide as
// the range of values tolerantly equal to any one value, so that range touches at most
// two buckets (those of its ends, which a tolerant lookup probes), while values that
// differ in bits well above the tolerance still spread over the table.
static int bucket_shift = 12;

// The shift for the tolerance t: a bucket's width relative to its binade, 2^(shift-52),
// must be at least 8t + 2^-47 (twice the tolerant range of a value at the top of the
// binade, the ends widened by a few units in the last place for their rounding).
static int bucket_shift_for(double t) {
    int shift = 52 + int(std::ceil(std::log2(8 * t + std::ldexp(1.0, -47))));
    return std::clamp(shift, 6, 52);
}

static inline uint64_t upper_bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return bits >> bucket_shift;
}

// Hash of a box's contents a, with the numeric value scaled by mu (1 for the items being
// searched, 1/g and g for the two probes of a tolerant lookup). Contents that match hash
// alike: characters by their bytes, empty, boxed and other non-numeric contents by their
// shape, numbers (booleans among them, since 1 matches 1.0) by the magnitude of their first
// atom (so that a negative zero, and a complex number tolerantly equal to a real one, land
// in the same bucket).
static uint64_t box_hash(Array* a, double mu) {
    if (a->atoms && (a->type & (CHAR | NAME))) return hash_bytes(atoms_of(a), size_t(a->atoms));
    if (a->atoms == 0 || !(a->type & NUMERIC))
        return a->rank ? hash_bytes(reinterpret_cast<const uint8_t*>(a->shape), 4 * size_t(a->rank)) : 32;
    double v = a->type == COMPLEX ? complex_magnitude(complex_atoms(a)[0].re, complex_atoms(a)[0].im)
                                  : std::fabs(real_at(a, 0));
    return upper_bits(v * mu);
}

// ---- item kinds -----------------------------------------------------------------------
// Each kind reads item i of x and cell j of y: hash_x, hash_y (with the scale of a tolerant
// probe), and the equality of two items of x or of an item of x and a cell of y.

// Items of one 4- or 8-byte word, compared exactly.
template <typename W>
struct WordItems {
    const W* x;
    const W* y;
    uint64_t hash_x(int64_t i) const { return uint64_t(x[i]); }
    uint64_t hash_y(int64_t j, double) const { return uint64_t(y[j]); }
    bool same_xx(int64_t a, int64_t b) const { return x[a] == x[b]; }
    bool identical_xx(int64_t a, int64_t b) const { return same_xx(a, b); }
    bool same_xy(int64_t a, int64_t j) const { return x[a] == y[j]; }
};

// Items of k bytes, compared exactly.
struct ByteItems {
    const uint8_t* x;
    const uint8_t* y;
    size_t k;
    uint64_t hash_x(int64_t i) const { return hash_bytes(x + size_t(i) * k, k); }
    uint64_t hash_y(int64_t j, double) const { return hash_bytes(y + size_t(j) * k, k); }
    bool same_xx(int64_t a, int64_t b) const { return std::memcmp(x + size_t(a) * k, x + size_t(b) * k, k) == 0; }
    bool identical_xx(int64_t a, int64_t b) const { return same_xx(a, b); }
    bool same_xy(int64_t a, int64_t j) const { return std::memcmp(x + size_t(a) * k, y + size_t(j) * k, k) == 0; }
};

// Items of w doubles, compared tolerantly and hashed by their first atom's magnitude.
struct FloatItems {
    const double* x;
    const double* y;
    int64_t w;
    uint64_t hash_x(int64_t i) const { return upper_bits(std::fabs(x[i * w])); }
    uint64_t hash_y(int64_t j, double mu) const { return upper_bits(std::fabs(y[j * w]) * mu); }
    static bool same(const double* p, const double* q, int64_t w) {
        for (int64_t i = 0; i < w; ++i)
            if (!tolerant_equal(p[i], q[i])) return false;
        return true;
    }
    bool same_xx(int64_t a, int64_t b) const { return same(x + a * w, x + b * w, w); }
    bool same_xy(int64_t a, int64_t j) const { return same(x + a * w, y + j * w, w); }
    bool identical_xx(int64_t a, int64_t b) const {
        return std::memcmp(x + a * w, x + b * w, 8 * size_t(w)) == 0;
    }
};

// Items of w complex atoms, compared tolerantly. They are hashed by the magnitude of the
// first atom: two tolerantly equal numbers have magnitudes within the tolerance of each
// other, which their real parts need not have.
struct ComplexItems {
    const Complex* x;
    const Complex* y;
    int64_t w;
    static double size_of(const Complex& z) { return complex_magnitude(z.re, z.im); }
    uint64_t hash_x(int64_t i) const { return upper_bits(size_of(x[i * w])); }
    uint64_t hash_y(int64_t j, double mu) const { return upper_bits(size_of(y[j * w]) * mu); }
    static bool same(const Complex* p, const Complex* q, int64_t w) {
        for (int64_t i = 0; i < w; ++i)
            if (!complex_tolerant_equal(p[i], q[i])) return false;
        return true;
    }
    bool same_xx(int64_t a, int64_t b) const { return same(x + a * w, x + b * w, w); }
    bool same_xy(int64_t a, int64_t j) const { return same(x + a * w, y + j * w, w); }
    bool identical_xx(int64_t a, int64_t b) const {
        return std::memcmp(x + a * w, x + b * w, sizeof(Complex) * size_t(w)) == 0;
    }
};

// Items of w boxes, equal when every pair of contents matches; hashed by the contents of
// box number `hashed` of the item (the content, not the fill, of a pair from fill_pairs).
struct BoxItems {
    Array* const* x;
    Array* const* y;
    int64_t w;
    int64_t hashed;
    uint64_t hash_x(int64_t i) const { return box_hash(x[i * w + hashed], 1); }
    uint64_t hash_y(int64_t j, double mu) const { return box_hash(y[j * w + hashed], mu); }
    // One content matches itself (boxes selected from one list share their contents); two
    // of different atom counts never match; two character lists compare as bytes.
    static bool same_content(Array* a, Array* b) {
        if (a == b) return true;
        if (a->atoms != b->atoms) return false;
        if (a->type == CHAR && b->type == CHAR && a->rank == 1 && b->rank == 1)
            return std::memcmp(atoms_of(a), atoms_of(b), size_t(a->atoms)) == 0;
        return is_match(a, b);
    }
    static bool same(Array* const* p, Array* const* q, int64_t w) {
        for (int64_t i = 0; i < w; ++i)
            if (!same_content(p[i], q[i])) return false;
        return true;
    }
    bool same_xx(int64_t a, int64_t b) const { return same(x + a * w, x + b * w, w); }
    bool same_xy(int64_t a, int64_t j) const { return same(x + a * w, y + j * w, w); }
    // Contents equal without tolerance compare alike with anything under any tolerance.
    bool identical_xx(int64_t a, int64_t b) const {
        double t = tolerance.comparison;
        tolerance.comparison = 0;
        bool identical = same(x + a * w, x + b * w, w);
        tolerance.comparison = t;
        return identical;
    }
};

// Items whose hashes cost more than a load (boxes): the hashes of x computed once, in one
// pass, and compared before the items themselves, so that neither a probe nor a prefetch
// hashes an item again and most unequal items are told apart without reading them.
template <class P>
struct HashedItems {
    const P& p;
    const uint64_t* h;
    uint64_t hash_x(int64_t i) const { return h[i]; }
    uint64_t hash_y(int64_t j, double mu) const { return p.hash_y(j, mu); }
    bool same_xx(int64_t a, int64_t b) const { return h[a] == h[b] && p.same_xx(a, b); }
    bool identical_xx(int64_t a, int64_t b) const { return h[a] == h[b] && p.identical_xx(a, b); }
    bool same_xy(int64_t a, int64_t j) const { return p.same_xy(a, j); }
};

// ---- the table walks ------------------------------------------------------------------
// Probing is linear; the table has more slots than x has items, so every walk ends at an
// empty slot (-1).

// Each distinct item of x enters the table once, at the end of its probe chain; a later
// item equal to one already there is left out, so the first occurrence stays. Tolerant
// equality is not transitive (a later item may equal a cell that the earlier one does
// not), so there only items identical to one already there are left out.
// In a table too large for the cache, the slot of an item some way ahead is fetched
// early, so that the misses overlap instead of following one another.
constexpr int64_t AHEAD = 16;
constexpr int64_t CACHED_SLOTS = 1 << 16;

template <bool tolerant, class P>
static void build_table(const P& p, int32_t* table, int64_t d, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if ((i & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return;  // ends the walk
        if (d > CACHED_SLOTS && i + AHEAD < n) __builtin_prefetch(table + slot_of(p.hash_x(i + AHEAD), d));
        int64_t s = slot_of(p.hash_x(i), d);
        for (;;) {
            int32_t e = table[s];
            if (e < 0) {
                table[s] = int32_t(i);
                break;
            }
            if (tolerant ? p.identical_xx(e, i) : p.same_xx(e, i)) break;
            if (++s == d) s = 0;
        }
    }
}

template <class P>
static void lookup_exact(const P& p, const int32_t* table, int64_t d, int64_t n, int64_t m, int32_t* out) {
    for (int64_t j = 0; j < m; ++j) {
        if ((j & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return;
        if (d > CACHED_SLOTS && j + AHEAD < m) __builtin_prefetch(table + slot_of(p.hash_y(j + AHEAD, 1), d));
        int64_t s = slot_of(p.hash_y(j, 1), d);
        int32_t r = int32_t(n);
        for (;;) {
            int32_t e = table[s];
            if (e < 0) break;
            if (p.same_xy(e, j)) {
                r = e;
                break;
            }
            if (++s == d) s = 0;
        }
        out[j] = r;
    }
}

// The smallest index below best, in the chain from slot s, of an item equal to cell j.
// Tolerant equality is not transitive, so a chain may hold several items equal to one
// cell; the whole chain is read to find the first of them.
template <class P>
static int32_t chain_minimum(const P& p, const int32_t* table, int64_t d, int64_t s, int64_t j, int32_t best) {
    for (;;) {
        int32_t e = table[s];
        if (e < 0) return best;
        if (e < best && p.same_xy(e, j)) best = e;
        if (++s == d) s = 0;
    }
}

// Every item tolerantly equal to a cell hashes into the bucket of the cell scaled by 1/g
// or by g (g = 1 - tolerance): both chains are read, the second only when it differs.
template <class P>
static void lookup_tolerant(const P& p, const int32_t* table, int64_t d, int64_t n, int64_t m, int32_t* out) {
    // the ends of the tolerant range, widened by a few units in the last place so that
    // their own rounding cannot move them inside it
    const double g = (1 - tolerance.comparison) * (1 - std::ldexp(1.0, -50));
    const double up = 1 / (1 - tolerance.comparison) * (1 + std::ldexp(1.0, -50));
    for (int64_t j = 0; j < m; ++j) {
        if ((j & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return;
        int64_t s1 = slot_of(p.hash_y(j, up), d);
        int64_t s2 = slot_of(p.hash_y(j, g), d);
        int32_t r = chain_minimum(p, table, d, s1, j, int32_t(n));
        if (s2 != s1) r = chain_minimum(p, table, d, s2, j, r);
        out[j] = r;
    }
}

// y i. y with exact comparison in one pass: each item finds its first equal item in the
// table, or enters the table as the first of its kind.
template <class P>
static void self_search(const P& p, int32_t* table, int64_t d, int64_t n, int32_t* out) {
    for (int64_t i = 0; i < n; ++i) {
        if ((i & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return;  // ends the walk
        if (d > CACHED_SLOTS && i + AHEAD < n) __builtin_prefetch(table + slot_of(p.hash_x(i + AHEAD), d));
        int64_t s = slot_of(p.hash_x(i), d);
        for (;;) {
            int32_t e = table[s];
            if (e < 0) {
                table[s] = int32_t(i);
                out[i] = int32_t(i);
                break;
            }
            if (p.same_xx(e, i)) {
                out[i] = e;
                break;
            }
            if (++s == d) s = 0;
        }
    }
}

template <class P>
static void hash_search(const P& p, bool self, bool tolerant, int32_t* table, int64_t d, int64_t n, int64_t m,
                        int32_t* out) {
    if (self && !tolerant) return self_search(p, table, d, n, out);
    if (tolerant) {
        build_table<true>(p, table, d, n);
        lookup_tolerant(p, table, d, n, m, out);
    } else {
        build_table<false>(p, table, d, n);
        lookup_exact(p, table, d, n, m, out);
    }
}

// ---- index-of -------------------------------------------------------------------------

// Single INT items all in 0 .. d-1 are looked up in a direct table indexed by value (only
// as long as the largest of them needs). False when some item is outside that range.
static bool direct_search(const int32_t* xv, int64_t n, const int32_t* yv, int64_t m, bool self, int64_t d,
                          int32_t* out) {
    int32_t lo = xv[0], hi = xv[0];
    for (int64_t i = 1; i < n; ++i) {
        lo = std::min(lo, xv[i]);
        hi = std::max(hi, xv[i]);
    }
    if (lo < 0 || hi >= d) return false;
    Array* direct = new_array(INT, int64_t(hi) + 1, 1, nullptr);
    if (!direct) return true;  // the pending error ends the search
    int32_t* slot = int_atoms(direct);
    std::memset(slot, 0xFF, 4 * (size_t(hi) + 1));
    for (int64_t k = n - 1; k >= 0; --k) slot[xv[k]] = int32_t(k);  // the first occurrence wins
    if (self) {
        for (int64_t i = 0; i < n; ++i) out[i] = slot[xv[i]];
        return true;
    }
    const int32_t missing = int32_t(n);
    for (int64_t j = 0; j < m; ++j) {
        int32_t v = yv[j];
        int32_t e = uint32_t(v) <= uint32_t(hi) ? slot[v] : -1;
        out[j] = e < 0 ? missing : e;
    }
    return true;
}

// ---- single floats compared tolerantly --------------------------------------------------
// Tolerant equality is not transitive, and floats that differ only in their low bits can
// crowd any hash bucket. So single FLOAT atoms are searched in sorted order instead: the
// items of x tolerantly equal to a value v form one run of the sorted x (above v, a - v
// grows faster than the tolerance t * a; below it the same), found by two binary
// searches; the first of them in x is the smallest index of the run, read from a tree of
// minima over the sorted order. NaN equals nothing. Time n log n, whatever the values.

// The smallest of the values at [lo, hi) of the minimum tree over c leaves.
static int32_t smallest_in(const int32_t* tree, int64_t c, int64_t lo, int64_t hi) {
    int32_t best = INT32_MAX;
    for (lo += c, hi += c; lo < hi; lo >>= 1, hi >>= 1) {
        if (lo & 1) best = std::min(best, tree[lo++]);
        if (hi & 1) best = std::min(best, tree[--hi]);
    }
    return best;
}

static bool tolerant_float_search(Array* x, const double* y, int64_t m, bool self, int32_t* out) {
    const int64_t n = x->atoms;
    const double* xv = float_atoms(x);
    Mark before = temp_mark();
    // x without its NaNs (kept: their indices), graded
    int64_t c = 0;
    for (int64_t i = 0; i < n; ++i) c += !std::isnan(xv[i]);
    Array* values = new_array(FLOAT, c, 1, nullptr);
    Array* kept = new_array(INT, c, 1, nullptr);
    if (!values || !kept) return false;
    for (int64_t i = 0, k = 0; i < n; ++i)
        if (!std::isnan(xv[i])) {
            float_atoms(values)[k] = xv[i];
            int_atoms(kept)[k++] = int32_t(i);
        }
    Array* order = grade(true, values);
    Array* sorted = new_array(FLOAT, c, 1, nullptr);
    Array* tree = new_array(INT, 2 * c + 1, 1, nullptr);
    if (!order || !sorted || !tree) return false;
    double* v = float_atoms(sorted);
    int32_t* t = int_atoms(tree);
    for (int64_t k = 0; k < c; ++k) {
        int32_t j = int_atoms(order)[k];
        v[k] = float_atoms(values)[j];
        t[c + k] = int_atoms(kept)[j];
    }
    for (int64_t k = c - 1; k > 0; --k) t[k] = std::min(t[2 * k], t[2 * k + 1]);
    if (self) {
        // x i. x: the values in ascending order, whose runs' ends only move forward
        for (int64_t i = 0; i < n; ++i)
            if (std::isnan(xv[i])) out[i] = int32_t(n);
        for (int64_t k = 0, lo = 0, hi = 0; k < c; ++k) {
            if ((k & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return false;
            const double a = v[k];
            while (v[lo] < a && !tolerant_equal(v[lo], a)) ++lo;
            if (hi <= k) hi = k + 1;
            while (hi < c && !(v[hi] > a && !tolerant_equal(v[hi], a))) ++hi;
            out[t[c + k]] = smallest_in(t, c, lo, hi);
        }
        pop_to(before);
        return true;
    }
    for (int64_t j = 0; j < m; ++j) {
        if ((j & (POLL_ATOMS - 1)) == POLL_ATOMS - 1 && !poll_break()) return false;
        const double a = y[j];
        int64_t lo = std::partition_point(v, v + c, [a](double e) { return e < a && !tolerant_equal(e, a); }) - v;
        int64_t hi = std::partition_point(v + lo, v + c, [a](double e) { return !(e > a && !tolerant_equal(e, a)); }) - v;
        out[j] = std::isnan(a) || lo >= hi ? int32_t(n) : smallest_in(t, c, lo, hi);
    }
    pop_to(before);
    return true;
}

// True when some of the first k boxes of a holds contents that tolerance could make match
// other contents: floats, complex numbers, or boxes (which may hold them). Contents of
// characters, booleans and integers match exactly when they match at all.
static bool needs_tolerance(Array* a, int64_t k) {
    Array* const* b = box_atoms(a);
    for (int64_t i = 0; i < k; ++i)
        if (b[i]->type & (FLOAT | COMPLEX | BOXED | BOXFILL)) return true;
    return false;
}

// The items of x (n of them, w atoms each) looked up for the m cells of y, both already of
// one type; results into out. self: x and y are one array. hashed: the box of an item
// whose contents the hash reads. False after an error.
static bool search_items(Array* x, Array* y, int64_t n, int64_t w, int64_t m, bool self, int64_t hashed,
                         int32_t* out) {
    const uint32_t t = x->type;
    const bool tolerant = tolerance.comparison != 0 && (t & (FLOAT | COMPLEX | BOXED)) &&
                          (t != BOXED || needs_tolerance(x, n * w) || (!self && needs_tolerance(y, m * w)));
    const int64_t d = table_size(n);
    bucket_shift = bucket_shift_for(tolerance.comparison);
    Mark before = temp_mark();
    if (t == INT && w == 1 && direct_search(int_atoms(x), n, int_atoms(y), m, self, d, out)) {
        pop_to(before);
        return !error_pending();
    }
    if (t == FLOAT && tolerant && w == 1) return tolerant_float_search(x, float_atoms(y), m, self, out);
    Array* slots = new_array(INT, d, 1, nullptr);
    if (!slots) return false;
    int32_t* table = int_atoms(slots);
    static const uint8_t empty_slot = 0xFF;  // every slot -1
    if (!fill_bytes(4 * size_t(d), table, 1, &empty_slot)) return false;
    if (t == BOXED) {
        BoxItems boxes{box_atoms(x), box_atoms(y), w, hashed};
        Array* hashes = new_array(FLOAT, n, 1, nullptr);  // n words of 8 bytes
        if (!hashes) return false;
        uint64_t* h = reinterpret_cast<uint64_t*>(float_atoms(hashes));
        for (int64_t i = 0; i < n; ++i) h[i] = boxes.hash_x(i);
        hash_search(HashedItems<BoxItems>{boxes, h}, self, tolerant, table, d, n, m, out);
    } else if (t == FLOAT && tolerant) {
        hash_search(FloatItems{float_atoms(x), float_atoms(y), w}, self, tolerant, table, d, n, m, out);
    } else if (t == COMPLEX && tolerant) {
        hash_search(ComplexItems{complex_atoms(x), complex_atoms(y), w}, self, tolerant, table, d, n, m, out);
    } else {
        const size_t k = size_t(w) * atom_size(t);
        const uint8_t* xa = atoms_of(x);
        const uint8_t* ya = atoms_of(y);
        if (k == 4) {
            WordItems<uint32_t> p{reinterpret_cast<const uint32_t*>(xa), reinterpret_cast<const uint32_t*>(ya)};
            hash_search(p, self, false, table, d, n, m, out);
        } else if (k == 8) {
            WordItems<uint64_t> p{reinterpret_cast<const uint64_t*>(xa), reinterpret_cast<const uint64_t*>(ya)};
            hash_search(p, self, false, table, d, n, m, out);
        } else {
            hash_search(ByteItems{xa, ya, k}, self, false, table, d, n, m, out);
        }
    }
    pop_to(before);
    return !error_pending();  // a break ends the walks early
}

// The result of a search that finds nothing to compare: value at every cell of the frame.
static Array* constant_index(Array* y, int frame_rank, int32_t value) {
    int64_t c = bounded_product(frame_rank, y->shape);
    if (c > INT32_MAX) return signal_error(LIMIT_ERROR);
    Array* r = new_array(INT, c, frame_rank, y->shape);
    if (r) std::fill_n(int_atoms(r), c, value);
    return r;
}

// x i. y: for each cell of y of the rank of the items of x, the index of the first item of
// x equal to it, or #x when there is none; the result has the frame of y. Ranks unbounded.
// Never an error: cells of another shape or of an incompatible type are simply not found.
Array* index_of(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    const bool same = x == y;
    const int64_t n = item_count(x), w = item_size(x);
    const int r = x->rank ? x->rank - 1 : 0;
    const int fr = y->rank > r ? y->rank - r : 0;
    const bool agree = y->rank >= r && std::equal(x->shape + 1, x->shape + 1 + r, y->shape + fr);
    const int64_t m = w ? y->atoms / w : 0;
    if (!agree || n == 0 || w == 0 || m == 0 || !compatible_types(x->type, y->type))
        return constant_index(y, fr, agree && w == 0 ? 0 : int32_t(n));  // (i. 0) i. 1 2

    const uint32_t t = std::max(x->type, y->type);
    if (w == 1 && (t == BOOL || t == CHAR)) {  // one byte per item: a table of all 256 bytes
        int32_t table[256];
        std::fill_n(table, 256, int32_t(n));
        const uint8_t* xb = atoms_of(x);
        int found = 0;
        for (int64_t k = 0; k < n && found < 256; ++k)
            if (table[xb[k]] == n) {
                table[xb[k]] = int32_t(k);
                ++found;
            }
        Array* z = new_array(INT, m, fr, y->shape);
        if (!z) return nullptr;
        const uint8_t* yb = atoms_of(y);
        int32_t* out = int_atoms(z);
        for (int64_t j = 0; j < m; ++j) out[j] = table[yb[j]];
        return z;
    }

    Mark before = temp_mark();
    Array* z = new_array(INT, m, fr, y->shape);
    if (!z) return nullptr;
    int64_t width = w, hashed = 0;
    if (t == BOXFILL) {  // boxes with fill: items of (fill, content) pairs
        x = fill_pairs(x);
        y = same ? x : fill_pairs(y);
        width = 2 * w;
        hashed = 1;
    } else {
        if (x->type != t) x = convert_type(x, t);
        if (y->type != t) y = convert_type(y, t);
    }
    if (!x || !y) return keep_result(nullptr, before);
    if (!search_items(x, y, n, width, m, same, hashed, int_atoms(z))) return keep_result(nullptr, before);
    return keep_result(z, before);
}

// The index of the first item equal to each item of y (y i. y) as a list. An item equal to
// no item, itself included (one holding a NaN), is a class of its own: its own index, so
// that the nub, the classification and the key put every item in exactly one class.
Array* self_index(Array* y) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* k = index_of(y, y, nullptr);
    if (!k) return nullptr;
    Array* r = k;
    if (k->rank != 1) {
        r = new_array(INT, k->atoms, 1, nullptr);  // a scalar y: a one-item list
        if (!r) return nullptr;
        std::memcpy(int_atoms(r), int_atoms(k), 4 * size_t(k->atoms));
    }
    int32_t* p = int_atoms(r);
    for (int32_t i = 0; i < r->atoms; ++i) p[i] = p[i] > i ? i : p[i];
    return r == k ? r : keep_result(r, m);
}

// ---- e. -. ~. ~: = ----------------------------------------------------------------------

// x e. y: 1 for each cell of x (of the rank of the items of y) found among the items of y;
// ranks unbounded; never an error.
Array* member(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    Array* k = index_of(y, x, nullptr);
    if (!k) return nullptr;
    Array* r = new_array(BOOL, k->atoms, k->rank, k->shape);
    if (!r) return nullptr;
    const int32_t n = int32_t(item_count(y));
    const int32_t* p = int_atoms(k);
    uint8_t* q = bool_atoms(r);
    for (int32_t i = 0; i < k->atoms; ++i) q[i] = p[i] < n;
    return keep_result(r, m);
}

// The items of a whose flag is set, in order, under the shape (kept count), item shape of
// a; a scalar a counts as a one-item list. Boxes are copied as references.
static Array* kept_items(Array* a, const uint8_t* keep, int64_t n) {
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i) kept += keep[i];
    const int64_t w = item_size(a);
    const int rank = a->rank ? a->rank : 1;
    Mark m = temp_mark();
    Array* r = new_array(a->type, kept * w, rank, a->shape);
    if (!r) return nullptr;
    r->shape[0] = int32_t(kept);
    const size_t bytes = size_t(w) * atom_size(a->type);
    const uint8_t* from = atoms_of(a);
    uint8_t* to = atoms_of(r);
    if (bytes == 4) {
        const int32_t* s = reinterpret_cast<const int32_t*>(from);
        int32_t* d = reinterpret_cast<int32_t*>(to);
        for (int64_t i = 0; i < n; ++i)
            if (keep[i]) *d++ = s[i];
    } else {
        for (int64_t i = 0; i < n; ++i)
            if (keep[i]) {
                std::memcpy(to, from + size_t(i) * bytes, bytes);
                to += bytes;
            }
    }
    return has_refs(r) ? keep_result(r, m) : r;
}

// ~: y: 1 at the first occurrence of each distinct item of y; a scalar is a one-item list.
Array* nub_sieve(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* k = self_index(y);
    if (!k) return nullptr;
    Array* r = new_array(BOOL, k->atoms, 1, nullptr);
    if (!r) return nullptr;
    const int32_t* p = int_atoms(k);
    uint8_t* q = bool_atoms(r);
    for (int32_t i = 0; i < k->atoms; ++i) q[i] = p[i] == i;
    return keep_result(r, m);
}

// ~. y: the distinct items of y in the order of their first occurrence.
Array* nub(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* sieve = nub_sieve(y, nullptr);
    if (!sieve) return nullptr;
    return keep_result(kept_items(y, bool_atoms(sieve), sieve->atoms), m);
}

// = y: a BOOL table with one row per distinct item of y (in order of first occurrence) and
// one column per item, 1 where the item is that row's. limit error: over 32 bits of atoms.
Array* self_classify(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* k = self_index(y);
    if (!k) return nullptr;
    const int64_t n = k->atoms;
    const int32_t* p = int_atoms(k);
    Array* rows = new_array(INT, n, 1, nullptr);  // the row of each first occurrence
    if (!rows) return nullptr;
    int32_t* row = int_atoms(rows);
    int32_t distinct = 0;
    for (int64_t i = 0; i < n; ++i)
        if (p[i] == i) row[i] = distinct++;
    if (int64_t(distinct) * n > INT32_MAX) return signal_error(LIMIT_ERROR);
    int32_t shape[2] = {distinct, int32_t(n)};
    Array* r = new_array(BOOL, int64_t(distinct) * n, 2, shape);
    if (!r) return nullptr;
    uint8_t* q = bool_atoms(r);
    std::memset(q, 0, size_t(r->atoms));
    for (int64_t i = 0; i < n; ++i) q[int64_t(row[p[i]]) * n + i] = 1;
    return keep_result(r, m);
}

// x -. y: the items of x that do not occur among the cells of y of x's item shape, in
// their order in x; ranks unbounded; never an error.
Array* less(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    if (x->type == y->type && (x->type == BOOL || x->type == CHAR) && x->rank <= 1) {
        // one-byte atoms: strike every byte of y from a table of all 256
        uint8_t kept[256];
        std::memset(kept, 1, sizeof kept);
        const uint8_t* yb = atoms_of(y);
        for (int32_t i = 0; i < y->atoms; ++i) kept[yb[i]] = 0;
        Array* flags = new_array(BOOL, x->atoms, 1, nullptr);
        if (!flags) return nullptr;
        const uint8_t* xb = atoms_of(x);
        for (int32_t i = 0; i < x->atoms; ++i) bool_atoms(flags)[i] = kept[xb[i]];
        return keep_result(kept_items(x, bool_atoms(flags), x->atoms), m);
    }
    if (y->rank + 1 < x->rank) return keep_result(copy_array(x), m);  // y cannot hold an item of x
    if (y->rank != 0 && y->rank != x->rank) {
        // y as a list of cells of the item rank of x
        std::vector<int32_t> shape;
        const int item_rank = std::max(x->rank, 1) - 1;
        if (y->rank < x->rank) {
            shape.push_back(1);
            shape.insert(shape.end(), y->shape, y->shape + y->rank);
        } else {
            int lead = y->rank - item_rank;
            shape.push_back(int32_t(bounded_product(lead, y->shape)));
            shape.insert(shape.end(), y->shape + lead, y->shape + y->rank);
        }
        Array* cells = new_array(y->type, y->atoms, int64_t(shape.size()), shape.data());
        if (!cells) return nullptr;
        std::memcpy(atoms_of(cells), atoms_of(y), size_t(y->atoms) * atom_size(y->type));
        y = cells;
    }
    Array* k = index_of(y, x, nullptr);
    if (!k) return nullptr;
    const int32_t n = int32_t(item_count(y));
    Array* flags = new_array(BOOL, k->atoms, 1, nullptr);
    if (!flags) return nullptr;
    for (int32_t i = 0; i < k->atoms; ++i) bool_atoms(flags)[i] = int_atoms(k)[i] == n;
    return keep_result(kept_items(x, bool_atoms(flags), k->atoms), m);
}

// One atom of y for e. y: the raze of y (carried as self) looked up in its opened contents.
static Array* raze_in_cell(Array* cell, Array* razed) {
    Mark m = temp_mark();
    return keep_result(member(razed, open(cell, nullptr), nullptr), m);
}

// e. y: for each atom of y, which atoms (cells) of the raze ; y occur in its contents;
// the rows are padded to one shape as any results of rank 0 cells are.
Array* raze_in(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* razed = raze(y, nullptr);
    if (!razed) return nullptr;
    return keep_result(rank_monad(y, razed, 0, raze_in_cell), m);
}

// ---- E. -------------------------------------------------------------------------------

// The skip search over the starts 0 .. limit-1, where step (i) tests the window at i and
// returns the next start. The search never steps over a match, whatever start it begins
// at; so the starts are cut into lanes searched side by side, whose chains of dependent
// loads then overlap in the processor.
template <class Step>
static void search_in_lanes(Step step, int64_t p, int64_t limit) {
    constexpr int LANES = 8;
    const int64_t part = (limit + LANES - 1) / LANES;
    int64_t at[LANES], end[LANES];
    for (int k = 0; k < LANES; ++k) {
        at[k] = std::min(k * part, limit);
        end[k] = std::min(at[k] + part, limit);
    }
    // a step advances by 1 to p+1, so every lane can take `rounds` steps unchecked
    for (;;) {
        int64_t rounds = INT64_MAX;
        for (int k = 0; k < LANES; ++k)
            rounds = at[k] < end[k] ? std::min(rounds, (end[k] - at[k] - 1) / (p + 1) + 1) : 0;
        if (rounds == 0) break;
        for (int64_t n = 0; n < rounds; ++n)
            for (int k = 0; k < LANES; ++k) at[k] = step(at[k]);
    }
    for (int k = 0; k < LANES; ++k)
        while (at[k] < end[k]) at[k] = step(at[k]);
}

// The starts of a pattern of up to 8 characters among the first `starts` windows of s
// (whose atoms are followed by a zero byte): z[i] is 1 where the window at i is the
// pattern. The first and the last character of every window are compared in vectors, a
// block of 64 windows at a time; only the windows that pass both (rarely many) have the
// whole window compared, as one word under a mask where 8 bytes can be read. The blocks
// are shared among the threads for a long text. False after a break.
static bool find_short(uint8_t* z, const uint8_t* s, int64_t starts, const uint8_t* pattern, int64_t p) {
    static_assert(std::endian::native == std::endian::little, "the mask selects the first bytes");
    uint64_t word = 0;
    const uint64_t mask = p == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * p)) - 1;
    std::memcpy(&word, pattern, size_t(p));
    const uint8_t first = pattern[0], last = pattern[p - 1];
    const int64_t q = starts + p - 1;  // the length of s; s[q] is its zero byte
    auto window_is_pattern = [=](int64_t i) -> uint8_t {
        if (i + 8 <= q + 1) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            return ((w ^ word) & mask) == 0;
        }
        return std::memcmp(s + i, pattern, size_t(p)) == 0;
    };
    constexpr int64_t BLOCK = 64;
    return for_pieces(starts, [=](int64_t from, int64_t count) {
        vectorised([=]() ZU_VECTOR_BODY {
            const uint8_t* e = s + p - 1;
            for (int64_t b = from; b < from + count; b += BLOCK) {
                const int64_t end = std::min(b + BLOCK, from + count);
                uint8_t any = 0;
                for (int64_t i = b; i < end; ++i) {
                    const uint8_t hit = (s[i] == first) & (e[i] == last);
                    z[i] = hit;
                    any |= hit;
                }
                if (!any || p <= 2) continue;  // two characters: both ends are the window
                for (int64_t i = b; i < end; ++i)
                    if (z[i]) z[i] = window_is_pattern(i);
            }
        });
    });
}

// x E. y: BOOL of y's shape, 1 where the list x starts in the list y. nonce error: x or y
// not a character list (an empty list of any type will do).
Array* find(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    auto is_text = [](const Array* a) { return a->rank <= 1 && (a->type == CHAR || a->atoms == 0); };
    if (!is_text(x) || !is_text(y)) return signal_error(NONCE_ERROR);  // 1 2 E. 1 2 3
    const int64_t p = x->atoms, q = y->atoms;
    Array* r = new_array(BOOL, q, y->rank, y->shape);
    if (!r) return nullptr;
    uint8_t* z = bool_atoms(r);
    if (p == 0 || p > q) {  // the empty list starts everywhere, a longer one nowhere
        std::memset(z, p == 0, size_t(q));
        return r;
    }
    const uint8_t* pattern = atoms_of(x);
    const uint8_t* s = atoms_of(y);
    const int64_t starts = q - p + 1;
    if (p <= 8) {
        std::memset(z + starts, 0, size_t(p - 1));  // no window starts there
        return find_short(z, s, starts, pattern, p) ? r : nullptr;
    }
    // the skip after a window is decided by the character just past it: at the end of y it
    // is the zero byte that follows the atoms of every character array
    std::memset(z, 0, size_t(q));
    int64_t skip[256];
    std::fill_n(skip, 256, p + 1);
    for (int64_t k = 0; k < p; ++k) skip[pattern[k]] = p - k;
    const uint8_t first = pattern[0], last = pattern[p - 1];
    auto compare_step = [&](int64_t i) {
        if (s[i + p - 1] == last && s[i] == first && std::memcmp(s + i, pattern, size_t(p)) == 0) z[i] = 1;
        return i + skip[s[i + p]];
    };
    search_in_lanes(compare_step, p, starts);
    return r;
}

// ---- i. y -----------------------------------------------------------------------------

// i. y: for one number k the list 0 .. k-1 (counting down from |k|-1 when k is negative);
// for several, the integers 0 .. |p|-1 (p their product) under the shape of their
// magnitudes, reversed along each axis whose number is negative. Rank 1. domain error:
// numbers that are not integers; limit error: more than 32 bits of atoms.
Array* integers(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, integers);  // each list of y
    Mark m = temp_mark();
    Array* v = to_int(y);
    if (!v) return nullptr;
    const int64_t c = v->atoms;
    const int32_t* k = int_atoms(v);
    int64_t total = 1;
    std::vector<int32_t> shape(static_cast<size_t>(c));
    for (int64_t i = 0; i < c; ++i) {
        int64_t len = k[i] < 0 ? -int64_t(k[i]) : k[i];
        if (len > INT32_MAX) return signal_error(LIMIT_ERROR);  // i. _2147483648
        shape[size_t(i)] = int32_t(len);
        total = total && len ? total * len : 0;
        if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    }
    Array* r = new_array(INT, total, c, shape.data());
    if (!r) return nullptr;
    int32_t* out = int_atoms(r);
    for (int64_t start = 0; start < total; start += POLL_ATOMS) {  // a poll between blocks
        if (start && !poll_break()) return keep_result(nullptr, m);
        const int32_t first = int32_t(start), end = int32_t(std::min(total, start + POLL_ATOMS));
        vectorised([=]() ZU_VECTOR_BODY {
            for (int32_t i = first; i < end; ++i) out[i] = i;
        });
    }
    if (total == 0) return keep_result(r, m);
    bool reversed = false;
    for (int64_t i = 0; i < c; ++i) reversed |= k[i] < 0;
    if (!reversed) return keep_result(r, m);
    // each axis with a negative number counts down: the value at a position is the sum over
    // the axes of (coordinate, or length-1-coordinate) times the axis's stride
    std::vector<int64_t> stride(static_cast<size_t>(c)), step(static_cast<size_t>(c));
    std::vector<int32_t> digit(static_cast<size_t>(c), 0);
    int64_t s = 1, value = 0;
    for (int64_t i = c - 1; i >= 0; --i) {
        stride[size_t(i)] = s;
        step[size_t(i)] = k[i] < 0 ? -s : s;
        if (k[i] < 0) value += (int64_t(shape[size_t(i)]) - 1) * s;
        s *= shape[size_t(i)];
    }
    const int64_t inner = shape[size_t(c - 1)], inner_step = step[size_t(c - 1)];
    for (int64_t at = 0, polled = 0; at < total; at += inner) {
        if (at - polled >= POLL_ATOMS) {
            if (!poll_break()) return keep_result(nullptr, m);
            polled = at;
        }
        for (int64_t j = 0; j < inner; ++j) out[at + j] = int32_t(value + j * inner_step);
        for (int64_t i = c - 2; i >= 0; --i) {  // the odometer over the outer axes
            size_t a = size_t(i);
            value += step[a];
            if (++digit[a] < shape[a]) break;
            digit[a] = 0;
            value -= step[a] * shape[a];
        }
    }
    return keep_result(r, m);
}

}  // namespace zu
