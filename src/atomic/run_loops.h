// atomic/run_loops.h: the loop shapes every run routine of the atomic table is made of:
// lockstep, left operand fixed, right operand fixed. Only the atomic files include it.
// The loops are compiled for vectorising (cost model dynamic, no FP traps assumed, which
// changes no result), so a routine is one tight loop over its run, and compiled for each
// vector width (atomic/machine.h), the widest the processor has running.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include "atomic/machine.h"

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

namespace zu {

// A real product that is zero when either factor is zero, even against an infinity.
inline double times_or_zero(double a, double b) {
    double p = a * b;
    if (a == 0) p = 0;
    if (b == 0) p = 0;
    return p;
}

// The natural logarithm of a positive normal double x times 2^k_adjust, to within one
// unit in the last place, written without branches or integer conversions so that a
// loop of it vectorises: x = 2^k m with m near 1, then log(m) from the series in
// s = (m - 1) % (m + 1) (the reduction and coefficients of the freely distributable
// fdlibm).
__attribute__((always_inline)) inline double log_of_normal(double x, double k_adjust) {
    constexpr double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10;
    constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01,
                     lg3 = 2.857142874366239149e-01, lg4 = 2.222219843214978396e-01,
                     lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                     lg7 = 1.479819860511658591e-01;
    uint64_t u;
    std::memcpy(&u, &x, 8);
    const uint64_t high = u >> 32, exponent = high >> 20, mantissa = high & 0xfffff;
    const uint64_t half = (mantissa + 0x95f64) & 0x100000;  // m above sqrt 2: use m / 2
    const uint64_t mbits = ((mantissa | (half ^ 0x3ff00000)) << 32) | (u & 0xffffffffu);
    const uint64_t kbits = 0x4330000000000000u | (exponent + (half >> 20));  // 2^52 + k + 1023
    double m, k;
    std::memcpy(&m, &mbits, 8);
    std::memcpy(&k, &kbits, 8);
    k = (k - 4503599627370496.0) - 1023.0 + k_adjust;
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s, w = z * z;
    const double r = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7))) + w * (lg2 + w * (lg4 + w * lg6));
    const int64_t wide = (int64_t(mantissa) - 0x6147a) | (0x6b851 - int64_t(mantissa));
    const double hfsq = 0.5 * f * f;
    return wide > 0 ? k * ln2_hi - ((hfsq - (s * (hfsq + r) + k * ln2_lo)) - f)
                    : k * ln2_hi - ((s * (f - r) - k * ln2_lo) - f);
}

// tolerant_equal (a, b) with the tolerance t, as one expression without branches: equal,
// or of the same side of zero, not infinite and within t times the larger magnitude. A
// NaN makes the difference NaN and the comparison false, as in tolerant_equal.
__attribute__((always_inline)) inline bool tolerantly_equal(double a, double b, double t) {
    const double fa = a < 0 ? -a : a, fb = b < 0 ? -b : b;
    const double m = fa > fb ? fa : fb;
    const double d = a - b;
    const double fd = d < 0 ? -d : d;
    return (a == b) | (((a > 0) == (b > 0)) & (m != std::numeric_limits<double>::infinity()) & (fd <= t * m));
}

constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;
constexpr double LARGEST_DOUBLE = 1.7976931348623157e308;

// The natural logarithm of any double: 0 gives negative infinity, a subnormal is scaled
// by 2^54 first, below 0 and NaN give NaN.
inline double real_log(double x) {
    if (x >= SMALLEST_NORMAL && x <= LARGEST_DOUBLE) return log_of_normal(x, 0);
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x > LARGEST_DOUBLE) return x;
    if (x > 0) return log_of_normal(x * 18014398509481984.0, -54);
    return std::numeric_limits<double>::quiet_NaN();
}

// z[i] = op(x[i], y[i]) over the run, with one side fixed as the stride says. Each
// operand is read into a local before the result is stored, so z may be x or y.
template <typename X, typename Y, typename Z, typename Op>
inline void run_loop(const void* xv, const void* yv, void* zv, int64_t n, int stride, Op op) {
    const X* x = static_cast<const X*>(xv);
    const Y* y = static_cast<const Y*>(yv);
    Z* z = static_cast<Z*>(zv);
    vectorised([=]() ZU_VECTOR_BODY {
        if (stride == 1) {
            const X a = *x;
            for (int64_t i = 0; i < n; ++i) z[i] = op(a, y[i]);
        } else if (stride == 2) {
            const Y b = *y;
            for (int64_t i = 0; i < n; ++i) z[i] = op(x[i], b);
        } else {
            for (int64_t i = 0; i < n; ++i) z[i] = op(x[i], y[i]);
        }
    });
}

// The same for an operation that also reports trouble: op(a, b, &bad) ORs a nonzero
// value into bad for an atom it cannot represent. The run is cut into blocks so that
// the loop stays vectorisable and stops soon after the first bad atom; false then.
template <typename X, typename Y, typename Z, typename Op>
inline bool run_loop_checked(const void* xv, const void* yv, void* zv, int64_t n, int stride, Op op) {
    const X* x = static_cast<const X*>(xv);
    const Y* y = static_cast<const Y*>(yv);
    Z* z = static_cast<Z*>(zv);
    constexpr int64_t BLOCK = 4096;
    if (n <= 0) return true;
    const X a = *x;  // read before any store, for the fixed cases
    const Y b = *y;
    return vectorised([=]() ZU_VECTOR_BODY {
        for (int64_t start = 0; start < n; start += BLOCK) {
            int64_t end = n - start < BLOCK ? n : start + BLOCK;
            int32_t bad = 0;
            if (stride == 1) {
                for (int64_t i = start; i < end; ++i) z[i] = op(a, y[i], bad);
            } else if (stride == 2) {
                for (int64_t i = start; i < end; ++i) z[i] = op(x[i], b, bad);
            } else {
                for (int64_t i = start; i < end; ++i) z[i] = op(x[i], y[i], bad);
            }
            if (bad) return false;
        }
        return true;
    });
}

// z[i] = op(y[i]) over a run.
template <typename Y, typename Z, typename Op>
inline void monad_loop(const void* yv, void* zv, int64_t n, Op op) {
    const Y* y = static_cast<const Y*>(yv);
    Z* z = static_cast<Z*>(zv);
    vectorised([=]() ZU_VECTOR_BODY {
        for (int64_t i = 0; i < n; ++i) z[i] = op(y[i]);
    });
}

}  // namespace zu

#pragma GCC pop_options
