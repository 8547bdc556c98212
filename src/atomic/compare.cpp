// atomic/compare.cpp: comparison < <: > >: = ~:, minimum and maximum, the logical verbs
// -. +. *. +: *: (or, and, gcd, lcm, nor, nand) and the tolerant complex equality.
// = and ~: compare any two nouns: incompatible types are unequal, never an error.
#include "atomic/compare.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "atomic/atomic.h"
#include "atomic/atomic_table.h"
#include "atomic/run_loops.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

namespace zu {

namespace {
// A bound on Euclid's loops on doubles: finite arguments finish long before it (the
// tolerance accepts a candidate within some 3000 steps); NaN and infinities may not.
constexpr int EUCLID_LIMIT = 10000;
}  // namespace

// ---- scalar routines --------------------------------------------------------------------

// Two complex atoms tolerantly equal: exact, or no zero involved, not in opposite
// quadrants, and |x - y| within the tolerance of the larger magnitude. The components
// are rescaled by a power of two when they could overflow or lose all precision.
bool complex_tolerant_equal(const Complex& x, const Complex& y) {
    double a = x.re, b = x.im, u = y.re, v = y.im;
    if (a == u && b == v) return true;
    const double t = tolerance.comparison;
    if ((a == 0 && b == 0) || (u == 0 && v == 0) || t == 0) return false;
    if (std::signbit(a) != std::signbit(u) && std::signbit(b) != std::signbit(v)) return false;
    double m = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), std::fmax(std::fabs(u), std::fabs(v)));
    if (std::isinf(m)) return false;  // an infinity equals only itself, as for real atoms
    if (!(m == m)) return false;
    int e;
    std::frexp(m, &e);
    if (e > 1000 || e < -1000) {
        a = std::ldexp(a, -e), b = std::ldexp(b, -e), u = std::ldexp(u, -e), v = std::ldexp(v, -e);
    }
    double d = complex_magnitude(a - u, b - v);
    return d <= t * std::fmax(complex_magnitude(a, b), complex_magnitude(u, v));
}

static uint32_t magnitude_of(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// Euclid on magnitudes; the gcd of the most negative integer and 0 (2^31) does not fit
// and comes back as the most negative integer.
static int32_t integer_gcd(int32_t x, int32_t y) {
    uint32_t a = magnitude_of(x), b = magnitude_of(y);
    while (a) {
        uint32_t r = b % a;
        b = a;
        a = r;
    }
    return int32_t(b);
}

// Euclid on magnitudes with a tolerant acceptance: the result is the current candidate as
// soon as the larger argument is tolerantly a multiple of the nearest fraction of the
// smaller one.
double float_gcd(double x, double y) {
    double a = std::fabs(x), b = std::fabs(y);
    if (a != a || b != b) return a + b;  // NaN
    if (a == 0) return b;
    if (b == 0) return a;
    double s = std::fmin(a, b), large = std::fmax(a, b);
    double cur = s, prev = large;
    for (int step = 0; step < EUCLID_LIMIT; ++step) {
        if (cur == 0) return prev;
        double n = std::floor(0.5 + s / cur);
        if (float_residue(s / n, large) == 0) return cur;
        double next = float_residue(cur, prev);
        prev = cur;
        cur = next;
    }
    return std::nan("");
}

// ---- run routines -----------------------------------------------------------------------
// BOOL atoms are 0 or 1, so the boolean functions are bit operations.
#define ZU_BOOL_RUN(name, expression)                                                                 \
    bool name(const void* x, const void* y, void* z, int64_t n, int s) {                             \
        run_loop<uint8_t, uint8_t, uint8_t>(x, y, z, n, s, [](uint8_t a, uint8_t b) {                 \
            return uint8_t(expression);                                                               \
        });                                                                                           \
        return true;                                                                                  \
    }
ZU_BOOL_RUN(and_bool, a & b)
ZU_BOOL_RUN(or_bool, a | b)
ZU_BOOL_RUN(nand_bool, (a & b) ^ 1)
ZU_BOOL_RUN(nor_bool, (a | b) ^ 1)
ZU_BOOL_RUN(less_bool, (a ^ 1) & b)
ZU_BOOL_RUN(less_equal_bool, (a ^ 1) | b)
ZU_BOOL_RUN(greater_bool, a & (b ^ 1))
ZU_BOOL_RUN(greater_equal_bool, a | (b ^ 1))
ZU_BOOL_RUN(equal_bool, (a ^ b) ^ 1)
ZU_BOOL_RUN(not_equal_bool, a ^ b)
#undef ZU_BOOL_RUN

#define ZU_COMPARE_RUN(name, type, expression)                                                         \
    bool name(const void* x, const void* y, void* z, int64_t n, int s) {                             \
        run_loop<type, type, uint8_t>(x, y, z, n, s, [](type a, type b) { return uint8_t(expression); }); \
        return true;                                                                                  \
    }
ZU_COMPARE_RUN(less_int, int32_t, a < b)
ZU_COMPARE_RUN(less_equal_int, int32_t, a <= b)
ZU_COMPARE_RUN(greater_int, int32_t, a > b)
ZU_COMPARE_RUN(greater_equal_int, int32_t, a >= b)
ZU_COMPARE_RUN(equal_int, int32_t, a == b)
ZU_COMPARE_RUN(not_equal_int, int32_t, a != b)
ZU_COMPARE_RUN(equal_complex, Complex, complex_tolerant_equal(a, b))
ZU_COMPARE_RUN(not_equal_complex, Complex, !complex_tolerant_equal(a, b))
#undef ZU_COMPARE_RUN

// The tolerant comparisons of FLOAT atoms, with the tolerance read once for the run and
// tolerant_equal in its branch-free form (the same truth values), so that the loops vectorise.
#define ZU_TOLERANT_RUN(name, expression)                                                            \
    bool name(const void* x, const void* y, void* z, int64_t n, int s) {                             \
        const double t = tolerance.comparison;                                                        \
        run_loop<double, double, uint8_t>(x, y, z, n, s, [t](double a, double b) {                    \
            const bool e = tolerantly_equal(a, b, t);                                                 \
            return uint8_t(expression);                                                               \
        });                                                                                           \
        return true;                                                                                  \
    }
ZU_TOLERANT_RUN(less_float, (a < b) & !e)
ZU_TOLERANT_RUN(less_equal_float, (a <= b) | e)
ZU_TOLERANT_RUN(greater_float, !((a <= b) | e))
ZU_TOLERANT_RUN(greater_equal_float, !((a < b) & !e))
ZU_TOLERANT_RUN(equal_float, e)
ZU_TOLERANT_RUN(not_equal_float, !e)
#undef ZU_TOLERANT_RUN

bool gcd_int(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b) { return integer_gcd(a, b); });
    return true;
}
bool gcd_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return float_gcd(a, b); });
    return true;
}
bool gcd_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_gcd(a, b); });
    return true;
}
// x * (y % gcd) with the division exact on integers and the product in doubles; the sign
// is the sign of x * y.
bool lcm_int_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, double>(x, y, z, n, s, [](int32_t a, int32_t b) {
        if (a == 0 || b == 0) return 0.0;
        int64_t g = int64_t(magnitude_of(integer_gcd(a, b)));
        return double(a) * double(int64_t(b) / g);
    });
    return true;
}
bool lcm_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) {
        if (a == 0 || b == 0) return 0.0;
        return (a * b) / float_gcd(a, b);
    });
    return true;
}
bool lcm_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_lcm(a, b); });
    return true;
}

// ---- general equality ---------------------------------------------------------------------

static bool boxed_kind(uint32_t t) { return t == BOXED || t == BOXFILL; }
static bool compatible(uint32_t a, uint32_t b) {
    return a == b || ((a & NUMERIC) && (b & NUMERIC)) || (boxed_kind(a) && boxed_kind(b));
}

DyadRoutine boxed_match;

// Match of two arrays as a truth value; the temporaries it makes are dropped at once.
static bool arrays_match(Array* a, Array* b) {
    Mark m = temp_mark();
    Array* r = boxed_match(a, b, nullptr);
    bool same = r && atoms_of(r)[0];
    pop_to(m);
    return same;
}

#define ZU_CONSTANT_RUN(name, value)                                                  \
    static bool name(const void*, const void*, void* z, int64_t n, int) {            \
        std::memset(z, value, size_t(n));                                             \
        return true;                                                                  \
    }
ZU_CONSTANT_RUN(all_zero, 0)
ZU_CONSTANT_RUN(all_one, 1)
#undef ZU_CONSTANT_RUN

// Characters: byte equality.
template <bool Negate>
static bool equal_bytes(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<uint8_t, uint8_t, uint8_t>(x, y, z, n, s, [](uint8_t a, uint8_t b) { return uint8_t((a == b) != Negate); });
    return true;
}

template <bool Negate>
static bool equal_boxes(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Array*, Array*, uint8_t>(x, y, z, n, s, [](Array* a, Array* b) {
        return uint8_t(arrays_match(a, b) != Negate);
    });
    return true;
}

// Boxes with fill: a missing fill (a box converted from BOXED) counts as the BOOL 0.
struct FillPair {
    Array* fill;
    Array* content;
};
template <bool Negate>
static bool equal_filled_boxes(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<FillPair, FillPair, uint8_t>(x, y, z, n, s, [](FillPair a, FillPair b) {
        bool same = arrays_match(a.fill ? a.fill : zero, b.fill ? b.fill : zero) &&
                    arrays_match(a.content, b.content);
        return uint8_t(same != Negate);
    });
    return true;
}

Array* general_equal(Array* x, Array* y, int left_rank, int right_rank, uint8_t id) {
    if (!x || !y) return nullptr;
    const bool negate = id == ID_NOT_EQUAL;
    const uint32_t tx = x->atoms ? x->type : BOOL;
    const uint32_t ty = y->atoms ? y->type : BOOL;
    const uint32_t t = tx > ty ? tx : ty;
    bool overflow;
    if (!x->atoms || !y->atoms || !compatible(tx, ty))
        return agree_ranked(x, y, BOOL, negate ? all_one : all_zero, left_rank, right_rank, &overflow);
    Mark m = temp_mark();
    if (t == BOXFILL) {
        if (x->type == BOXED) x = boxed_to_boxfill(x);
        if (y->type == BOXED) y = boxed_to_boxfill(y);
    } else {
        if (tx != t) x = convert_or_fail(x, t);
        if (ty != t) y = convert_or_fail(y, t);
    }
    if (!x || !y) return keep_result(nullptr, m);
    AtomRun routine;
    switch (t) {
    case BOOL: routine = negate ? not_equal_bool : equal_bool; break;
    case CHAR: routine = negate ? equal_bytes<true> : equal_bytes<false>; break;
    case INT: routine = negate ? not_equal_int : equal_int; break;
    case FLOAT: routine = negate ? not_equal_float : equal_float; break;
    case COMPLEX: routine = negate ? not_equal_complex : equal_complex; break;
    case BOXED: routine = negate ? equal_boxes<true> : equal_boxes<false>; break;
    case BOXFILL: routine = negate ? equal_filled_boxes<true> : equal_filled_boxes<false>; break;
    default: return keep_result(signal_error(DOMAIN_ERROR), m);  // not a noun
    }
    return keep_result(agree_ranked(x, y, BOOL, routine, left_rank, right_rank, &overflow), m);
}

// ---- verbs ----------------------------------------------------------------------------------
// x < y, x <: y, x > y, x >: y: ranks 0 0, BOOL results, tolerant for FLOAT (and complex
// atoms that are nearly real). domain error: characters, boxes, complex atoms off the real
// line; length error: shapes that do not agree.
Array* less_than(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_LESS_THAN); }
Array* less_equal(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_LESS_EQUAL); }
Array* greater_than(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_GREATER_THAN); }
Array* greater_equal(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_GREATER_EQUAL); }
// x <. y, x >. y: the smaller and the larger, exactly compared.
Array* minimum(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_MINIMUM); }
Array* maximum(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_MAXIMUM); }
// x +. y, x *.y: or and and on BOOL, else gcd and lcm (the lcm INT when it fits).
Array* gcd(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_GCD); }
Array* lcm(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_LCM); }
// x +: y, x *: y: nor and nand; domain error for numbers other than 0 and 1.
Array* nor(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_NOR); }
Array* nand(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_NAND); }

// x = y and x ~: y: any two nouns, ranks 0 0; length error for shapes that do not agree.
Array* equal(Array* x, Array* y, Array*) { return general_equal(x, y, 0, 0, ID_EQUAL); }
Array* not_equal(Array* x, Array* y, Array*) { return general_equal(x, y, 0, 0, ID_NOT_EQUAL); }

// -. y: not; 0 = y on BOOL, else 1 - y (so -. 0.25 is 0.75 and -. 2 is _1).
Array* not_verb(Array* y, Array*) {
    if (!y) return nullptr;
    if (y->type == BOOL) return general_equal(zero, y, 0, 0, ID_EQUAL);
    return atomic_dyad(one, y, ID_MINUS);
}

}  // namespace zu

#pragma GCC pop_options
