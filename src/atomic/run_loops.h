// atomic/run_loops.h: the loop shapes every run routine of the atomic table is made of:
// lockstep, left operand fixed, right operand fixed. Only the atomic files include it.
// The loops are compiled for vectorising (cost model dynamic, no FP traps assumed, which
// changes no result), so a routine is one tight loop over its run.
#pragma once
#include <cstdint>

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

// z[i] = op(x[i], y[i]) over the run, with one side fixed as the stride says. Each
// operand is read into a local before the result is stored, so z may be x or y.
template <typename X, typename Y, typename Z, typename Op>
inline void run_loop(const void* xv, const void* yv, void* zv, int64_t n, int stride, Op op) {
    const X* x = static_cast<const X*>(xv);
    const Y* y = static_cast<const Y*>(yv);
    Z* z = static_cast<Z*>(zv);
    if (stride == 1) {
        const X a = *x;
        for (int64_t i = 0; i < n; ++i) z[i] = op(a, y[i]);
    } else if (stride == 2) {
        const Y b = *y;
        for (int64_t i = 0; i < n; ++i) z[i] = op(x[i], b);
    } else {
        for (int64_t i = 0; i < n; ++i) z[i] = op(x[i], y[i]);
    }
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
}

// z[i] = op(y[i]) over a run.
template <typename Y, typename Z, typename Op>
inline void monad_loop(const void* yv, void* zv, int64_t n, Op op) {
    const Y* y = static_cast<const Y*>(yv);
    Z* z = static_cast<Z*>(zv);
    for (int64_t i = 0; i < n; ++i) z[i] = op(y[i]);
}

}  // namespace zu

#pragma GCC pop_options
