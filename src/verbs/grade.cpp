// verbs/grade.cpp: grade up and down (/: y, \: y) and sort by keys (x /: y, x \: y).
// Both directions are stable. One-byte atoms and integers in 0 .. n-1 are graded by
// counting; other single INT and FLOAT atoms by a radix sort of order-preserving keys,
// which is stable and so gives the same grade as comparing values with the index as
// tie-break; longer items by a merge sort of their indices.
#include "verbs/grade.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/names.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {

// Atoms handled between two polls for a break: every pass over a long list answers an
// interrupt at once, for one test of a counter in each 65536 atoms.
constexpr int64_t POLL_BLOCK = int64_t(1) << 16;
static inline bool go_on(int64_t k) { return (k & (POLL_BLOCK - 1)) != 0 || poll_break(); }

// ---- counting -------------------------------------------------------------------------

// Bucket starts from the counts: for up the lowest bucket first, for down the highest.
static void bucket_starts(int32_t* count, int64_t buckets, bool up) {
    int32_t at = 0;
    for (int64_t i = 0; i < buckets; ++i) {
        int64_t b = up ? i : buckets - 1 - i;
        int32_t c = count[b];
        count[b] = at;
        at += c;
    }
}

// With many buckets the counts and the result are too large for the cache and every atom
// costs two misses; beyond this many the counting is done in two passes instead.
constexpr int32_t SPLIT_BUCKETS = 1 << 16;
constexpr int LOW_BITS = 10;

// Counting in two passes, first by the high bits of the values (value >> LOW_BITS), then
// within each of those ranges by the low bits. Both passes keep the order of y within a
// bucket, so the result is the one of a single counting pass. For down the values are
// counted as hi - value. Value and index travel together in one 64-bit word.
static bool split_counting_grade(bool up, const int32_t* v, int64_t n, int32_t hi, int32_t* out) {
    Mark m = temp_mark();
    const int64_t high = (int64_t(hi) >> LOW_BITS) + 1;
    Array* starts = new_array(INT, high + 1, 1, nullptr);
    Array* bounds = new_array(INT, high + 1, 1, nullptr);
    Array* pairs = new_array(FLOAT, n, 1, nullptr);
    if (!starts || !bounds || !pairs) return false;
    int32_t* start = int_atoms(starts);
    int32_t* bound = int_atoms(bounds);
    uint64_t* pair = reinterpret_cast<uint64_t*>(float_atoms(pairs));
    const uint32_t flip = up ? 0 : uint32_t(hi);  // hi - value for down, as value ^ 0 for up
    auto key = [&](int64_t k) { return up ? uint32_t(v[k]) : flip - uint32_t(v[k]); };
    std::memset(start, 0, 4 * size_t(high + 1));
    for (int64_t k = 0; k < n; ++k) {
        if (!go_on(k)) return false;
        ++start[key(k) >> LOW_BITS];
    }
    bucket_starts(start, high, true);
    std::memcpy(bound, start, 4 * size_t(high));
    bound[high] = int32_t(n);
    for (int64_t k = 0; k < n; ++k) {
        if (!go_on(k)) return false;
        uint32_t e = key(k);
        pair[start[e >> LOW_BITS]++] = (uint64_t(e) << 32) | uint64_t(k);
    }
    constexpr uint32_t LOW = (1u << LOW_BITS) - 1;
    int32_t count[LOW + 1];
    for (int64_t b = 0; b < high; ++b) {
        const int64_t from = bound[b], to = bound[b + 1];
        if (from == to) continue;
        if (!go_on(b) && error_pending()) return false;
        std::memset(count, 0, sizeof count);
        for (int64_t i = from; i < to; ++i) ++count[(pair[i] >> 32) & LOW];
        int32_t at = int32_t(from);
        for (uint32_t d = 0; d <= LOW; ++d) {
            int32_t c = count[d];
            count[d] = at;
            at += c;
        }
        for (int64_t i = from; i < to; ++i) {
            uint64_t e = pair[i];
            out[count[(e >> 32) & LOW]++] = int32_t(uint32_t(e));
        }
    }
    pop_to(m);
    return true;
}

// The grade of n single atoms by counting: one-byte atoms always (256 buckets), INT atoms
// only when all lie in 0 .. n-1 (n buckets). Each bucket keeps the order of y in both
// directions. False when it does not apply, or after an error.
static bool counting_grade(bool up, Array* y, int64_t n, int32_t* out) {
    if (y->type == BOOL || y->type == CHAR) {
        int32_t count[256] = {};
        const uint8_t* v = atoms_of(y);
        for (int64_t k = 0; k < n; ++k) {
            if (!go_on(k)) return false;
            ++count[v[k]];
        }
        bucket_starts(count, 256, up);
        for (int64_t k = 0; k < n; ++k) {
            if (!go_on(k)) return false;
            out[count[v[k]]++] = int32_t(k);
        }
        return true;
    }
    if (y->type != INT) return false;
    const int32_t* v = int_atoms(y);
    int32_t lo = v[0], hi = v[0];
    for (int64_t k = 1; k < n; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
    if (lo < 0 || hi >= n) return false;
    if (hi >= SPLIT_BUCKETS) return split_counting_grade(up, v, n, hi, out);
    Mark m = temp_mark();
    Array* counts = new_array(INT, int64_t(hi) + 1, 1, nullptr);
    if (!counts) return false;
    int32_t* count = int_atoms(counts);
    std::memset(count, 0, 4 * (size_t(hi) + 1));
    for (int64_t k = 0; k < n; ++k) {
        if (!go_on(k)) return false;
        ++count[v[k]];
    }
    bucket_starts(count, int64_t(hi) + 1, up);
    for (int64_t k = 0; k < n; ++k) {
        if (!go_on(k)) return false;
        out[count[v[k]]++] = int32_t(k);
    }
    pop_to(m);
    return true;
}

// ---- radix sorts ------------------------------------------------------------------------
// Least significant digit first, 8 bits a digit; a digit that is the same for every key
// is skipped. Each pass is stable, so keys that are equal keep their order of indices.
constexpr int DIGIT_BITS = 8;
constexpr int64_t DIGITS = int64_t(1) << DIGIT_BITS;

// Counts of every digit of every key, in one pass over the keys.
template <typename K>
static bool digit_counts(const K* key, int64_t n, int passes, int32_t (*count)[DIGITS]) {
    for (int p = 0; p < passes; ++p) std::fill_n(count[p], DIGITS, 0);
    for (int64_t i = 0; i < n; ++i) {
        if (!go_on(i)) return false;
        K k = key[i];
        for (int p = 0; p < passes; ++p) ++count[p][(k >> (p * DIGIT_BITS)) & (DIGITS - 1)];
    }
    return true;
}

static bool pass_needed(int32_t* count, int64_t n) {
    for (int64_t b = 0; b < DIGITS; ++b)
        if (count[b]) return count[b] != n;
    return false;
}

// INT keys: the value with its sign bit flipped orders as unsigned; complemented for
// down. Key and index travel together in one 64-bit word.
static bool radix_grade_int(bool up, const int32_t* v, int64_t n, int32_t* out) {
    Mark m = temp_mark();
    Array* a = new_array(FLOAT, n, 1, nullptr);  // two buffers of 8-byte words
    Array* b = new_array(FLOAT, n, 1, nullptr);
    if (!a || !b) return false;
    uint64_t* src = reinterpret_cast<uint64_t*>(float_atoms(a));
    uint64_t* dst = reinterpret_cast<uint64_t*>(float_atoms(b));
    const uint32_t flip = up ? 0x80000000u : 0x7FFFFFFFu;
    constexpr int passes = 4;
    int32_t count[passes][DIGITS] = {};
    for (int64_t i = 0; i < n; ++i) {
        if (!go_on(i)) return false;
        uint32_t k = uint32_t(v[i]) ^ flip;
        src[i] = (uint64_t(k) << 32) | uint64_t(i);
        for (int p = 0; p < passes; ++p) ++count[p][(k >> (p * DIGIT_BITS)) & (DIGITS - 1)];
    }
    for (int p = 0; p < passes; ++p) {
        if (!pass_needed(count[p], n)) continue;
        bucket_starts(count[p], DIGITS, true);
        const int shift = 32 + p * DIGIT_BITS;
        for (int64_t i = 0; i < n; ++i) {
            if (!go_on(i)) return false;
            uint64_t e = src[i];
            dst[count[p][(e >> shift) & (DIGITS - 1)]++] = e;
        }
        std::swap(src, dst);
    }
    for (int64_t i = 0; i < n; ++i) {
        if (!go_on(i)) return false;
        out[i] = int32_t(uint32_t(src[i]));
    }
    pop_to(m);
    return true;
}

// ---- INT keys by buckets ------------------------------------------------------------------
// A long INT list is graded in little more memory than its result: its indices are first
// dealt into the result by the top bits of their keys (2^11 buckets over the range of the
// keys; counting keeps them in order of index within a bucket), then each bucket is sorted
// by the remaining bits, as key and index pairs in a scratch the size of the largest
// bucket. Within a bucket the indices ascend, so ordering the pairs as numbers orders the
// keys stably.
constexpr int TOP_BITS = 11;
constexpr int64_t BUCKET_GRADE_ATOMS = int64_t(1) << 16;  // shorter lists: radix_grade_int
constexpr int64_t SMALL_BUCKET = 64;                      // sorted by insertion

// Sorts the m pairs of p (q is scratch of as many), their keys in the bits from 32 up of
// which `bits` are in use, by radix passes of at most 11 bits.
static void sort_pairs(uint64_t* p, uint64_t* q, int64_t m, int bits) {
    if (m <= SMALL_BUCKET) {
        for (int64_t i = 1; i < m; ++i) {
            uint64_t e = p[i];
            int64_t j = i;
            for (; j > 0 && p[j - 1] > e; --j) p[j] = p[j - 1];
            p[j] = e;
        }
        return;
    }
    const int passes = (bits + TOP_BITS - 1) / TOP_BITS;
    const int digit = (bits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit) - 1;
    int32_t count[int64_t(1) << TOP_BITS];
    uint64_t* src = p;
    uint64_t* dst = q;
    for (int k = 0; k < passes; ++k) {
        const int shift = 32 + k * digit;
        std::fill_n(count, mask + 1, 0);
        for (int64_t i = 0; i < m; ++i) ++count[(src[i] >> shift) & mask];
        if (count[(src[0] >> shift) & mask] == m) continue;  // one digit for all
        bucket_starts(count, int64_t(mask) + 1, true);
        for (int64_t i = 0; i < m; ++i) dst[count[(src[i] >> shift) & mask]++] = src[i];
        std::swap(src, dst);
    }
    if (src != p) std::memcpy(p, src, 8 * size_t(m));
}

// False, with nothing signalled, when a bucket would hold more than a sixteenth of the
// list (keys bunched in a narrow part of their range): the caller grades it whole then.
// False after a break too, with the break signalled.
static bool bucket_grade_int(bool up, const int32_t* v, int64_t n, int32_t* out) {
    const uint32_t flip = up ? 0x80000000u : 0x7FFFFFFFu;  // keys that order as unsigned
    uint32_t low = ~0u, high = 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t k = uint32_t(v[i]) ^ flip;
        low = std::min(low, k);
        high = std::max(high, k);
    }
    const int range_bits = std::bit_width(high - low);
    const int shift = std::max(0, range_bits - TOP_BITS);
    const int64_t buckets = int64_t((high - low) >> shift) + 1;
    int32_t start[(int64_t(1) << TOP_BITS) + 1] = {};
    for (int64_t i = 0; i < n; ++i) {
        if (!go_on(i)) return false;
        ++start[((uint32_t(v[i]) ^ flip) - low) >> shift];
    }
    const int32_t largest = *std::max_element(start, start + buckets);
    if (largest > n / 16) return false;
    bucket_starts(start, buckets, true);
    int32_t bound[(int64_t(1) << TOP_BITS) + 1];
    std::memcpy(bound, start, 4 * size_t(buckets));
    bound[buckets] = int32_t(n);
    for (int64_t i = 0; i < n; ++i) {
        if (!go_on(i)) return false;
        out[start[((uint32_t(v[i]) ^ flip) - low) >> shift]++] = int32_t(i);
    }
    if (shift == 0) return true;  // a bucket for each key
    Mark scratch_mark = temp_mark();
    Array* pa = new_array(FLOAT, largest, 1, nullptr);
    Array* qa = new_array(FLOAT, largest, 1, nullptr);
    if (!pa || !qa) return false;
    uint64_t* p = reinterpret_cast<uint64_t*>(float_atoms(pa));
    uint64_t* q = reinterpret_cast<uint64_t*>(float_atoms(qa));
    const uint32_t rest = (uint32_t(1) << shift) - 1;
    for (int64_t b = 0, done = 0; b < buckets; ++b) {
        const int64_t from = bound[b], m = bound[b + 1] - from;
        if (m < 2) continue;
        if (done >= POLL_BLOCK) {
            if (!poll_break()) return false;
            done = 0;
        }
        done += m;
        int32_t* at = out + from;
        for (int64_t j = 0; j < m; ++j) {
            const uint32_t k = ((uint32_t(v[at[j]]) ^ flip) - low) & rest;
            p[j] = (uint64_t(k) << 32) | uint32_t(at[j]);
        }
        sort_pairs(p, q, m, shift);
        for (int64_t j = 0; j < m; ++j) at[j] = int32_t(uint32_t(p[j]));
    }
    pop_to(scratch_mark);
    return true;
}

// FLOAT keys: the bits of a positive double order as unsigned once the sign bit is set;
// a negative double's bits are complemented; a negative zero is a zero. Complemented
// again for down.
static bool radix_grade_float(bool up, const double* v, int64_t n, int32_t* out) {
    Mark m = temp_mark();
    Array* ka = new_array(FLOAT, n, 1, nullptr);
    Array* kb = new_array(FLOAT, n, 1, nullptr);
    Array* ib = new_array(INT, n, 1, nullptr);
    Array* ia = new_array(INT, n, 1, nullptr);
    if (!ka || !kb || !ia || !ib) return false;
    uint64_t* key = reinterpret_cast<uint64_t*>(float_atoms(ka));
    uint64_t* key2 = reinterpret_cast<uint64_t*>(float_atoms(kb));
    int32_t* index = int_atoms(ia);
    int32_t* index2 = int_atoms(ib);
    const uint64_t sign = uint64_t(1) << 63;
    for (int64_t i = 0; i < n; ++i) {
        double d = v[i] == 0 ? 0.0 : v[i];
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        uint64_t k = (bits & sign) ? ~bits : bits | sign;
        key[i] = up ? k : ~k;
        index[i] = int32_t(i);
    }
    constexpr int passes = (64 + DIGIT_BITS - 1) / DIGIT_BITS;
    int32_t count[passes][DIGITS];
    if (!digit_counts(key, n, passes, count)) return false;
    for (int p = 0; p < passes; ++p) {
        if (!pass_needed(count[p], n)) continue;
        bucket_starts(count[p], DIGITS, true);
        const int shift = p * DIGIT_BITS;
        for (int64_t i = 0; i < n; ++i) {
            if (!go_on(i)) return false;
            uint64_t k = key[i];
            int32_t at = count[p][(k >> shift) & (DIGITS - 1)]++;
            key2[at] = k;
            index2[at] = index[i];
        }
        std::swap(key, key2);
        std::swap(index, index2);
    }
    std::memcpy(out, index, 4 * size_t(n));
    pop_to(m);
    return true;
}

// ---- merge sort of items ---------------------------------------------------------------

// Lexicographic order of two items of w atoms: bytes unsigned, INT and FLOAT by value
// (so a negative zero equals zero).
template <typename T>
static int compare_items(const T* a, const T* b, int64_t w) {
    for (int64_t i = 0; i < w; ++i) {
        if (a[i] < b[i]) return -1;
        if (b[i] < a[i]) return 1;
    }
    return 0;
}

// A stable bottom-up merge sort of the indices in v (tmp is scratch of the same length):
// insertion sort of short runs, then merges that take the left element on ties.
template <class Before>
static bool merge_sort(int32_t* v, int32_t* tmp, int64_t n, Before before) {
    constexpr int64_t RUN = 24;
    for (int64_t lo = 0; lo < n; lo += RUN) {
        if (!go_on(lo / RUN)) return false;
        int64_t hi = std::min(lo + RUN, n);
        for (int64_t i = lo + 1; i < hi; ++i) {
            int32_t e = v[i];
            int64_t j = i;
            for (; j > lo && before(e, v[j - 1]); --j) v[j] = v[j - 1];
            v[j] = e;
        }
    }
    int32_t* src = v;
    int32_t* dst = tmp;
    for (int64_t width = RUN; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            int64_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (!go_on(k)) return false;
                dst[k++] = before(src[j], src[i]) ? src[j++] : src[i++];
            }
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    if (src != v) std::memcpy(v, src, 4 * size_t(n));
    return true;
}

template <typename T>
static bool sort_items(bool up, const T* data, int64_t n, int64_t w, int32_t* out) {
    Mark m = temp_mark();
    Array* scratch = new_array(INT, n, 1, nullptr);
    if (!scratch) return false;
    for (int64_t i = 0; i < n; ++i) out[i] = int32_t(i);
    auto item = [=](int32_t k) { return data + int64_t(k) * w; };
    bool done = up ? merge_sort(out, int_atoms(scratch), n, [=](int32_t a, int32_t b) { return compare_items(item(a), item(b), w) < 0; })
                   : merge_sort(out, int_atoms(scratch), n, [=](int32_t a, int32_t b) { return compare_items(item(a), item(b), w) > 0; });
    pop_to(m);
    return done;
}

// ---- the verbs --------------------------------------------------------------------------

Array* grade(bool up, Array* y) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    if (y->type == COMPLEX) y = convert_type(y, FLOAT);  // domain error unless nearly real
    if (!y) return nullptr;
    if (!(y->type & (BOOL | CHAR | INT | FLOAT))) return signal_error(DOMAIN_ERROR);  // /: <1
    const int64_t n = item_count(y), w = item_size(y);
    Array* r = new_array(INT, n, 1, nullptr);
    if (!r) return nullptr;
    int32_t* out = int_atoms(r);
    bool done;
    if (n < 2 || w == 0) {  // nothing to order
        for (int64_t i = 0; i < n; ++i) out[i] = int32_t(i);
        done = true;
    } else if (w == 1 && counting_grade(up, y, n, out)) {
        done = true;
    } else if (w == 1 && y->type == INT) {
        done = n >= BUCKET_GRADE_ATOMS && bucket_grade_int(up, int_atoms(y), n, out);
        if (!done && !error_pending()) done = radix_grade_int(up, int_atoms(y), n, out);
    } else if (w == 1 && y->type == FLOAT) {
        done = radix_grade_float(up, float_atoms(y), n, out);
    } else {
        switch (y->type) {
        case INT: done = sort_items(up, int_atoms(y), n, w, out); break;
        case FLOAT: done = sort_items(up, float_atoms(y), n, w, out); break;
        default: done = sort_items(up, atoms_of(y), n, w, out); break;  // unsigned bytes
        }
    }
    if (!done || error_pending()) return keep_result(nullptr, m);
    return keep_result(r, m);
}

// /: y: the permutation that sorts the items of y ascending, stable; rank unbounded.
// domain error: boxes, complex atoms that are not nearly real.
Array* grade_up(Array* y, Array* self) { return grade(true, y); }

// \: y: the permutation that sorts the items of y descending, equal items in the order of y.
Array* grade_down(Array* y, Array* self) { return grade(false, y); }

// x /: y and x \: y: the items of x in the order that grades y, (/: y) { x; ranks
// unbounded. index error (from {): y has more items than x.
Array* sort_up(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(from(grade(true, y), x, nullptr), m);
}

Array* sort_down(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(from(grade(false, y), x, nullptr), m);
}

}  // namespace zu
