// verbs/product.cpp: the matrix product x +/ . * y of numeric arrays. Large FLOAT and
// COMPLEX tables, and INT tables whose sums are all exact in doubles, go to the BLAS
// (OpenBLAS's dgemm and zgemm); small ones to a register-blocked kernel over packed
// panels of y; BOOL tables add the rows of y picked by x. INT data is summed exactly
// whenever a bound on its partial sums allows it.
#include "verbs/product.h"
#include <cblas.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "atomic/machine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "verbs/shape.h"

namespace zu {

// ---- kernels -------------------------------------------------------------------
// z (m-by-n, zeroed by the caller) += x (m-by-k) times y (k-by-n), all row-major.
// y is packed into panels of PANEL columns, k rows each, so that the innermost loops run
// over a fixed number of contiguous columns and the compiler turns them into vector code;
// ROWS rows of z are held in accumulators while k runs.
constexpr int PANEL = 8;
constexpr int ROWS = 4;

template <typename T, int R>
static void tile(T* z, const T* x, const T* panel, int64_t i, int64_t k, int64_t n, int64_t j,
                 int width) {
    T acc[R][PANEL] = {};
    const T* row[R];
    for (int r = 0; r < R; ++r) row[r] = x + (i + r) * k;
    for (int64_t p = 0; p < k; ++p) {
        const T* yp = panel + p * PANEL;
        for (int r = 0; r < R; ++r) {
            T a = row[r][p];
            for (int c = 0; c < PANEL; ++c) acc[r][c] += a * yp[c];
        }
    }
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < width; ++c) z[(i + r) * n + j + c] += acc[r][c];
}

// Scratch room for count atoms of T, on the TempStack so that the workspace limit and
// the break poll apply; null after an error.
template <typename T>
static T* scratch(int64_t count) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    Array* a = new_array(FLOAT, sizeof(T) == 8 ? count : (count + 1) / 2, 1, nullptr);
    return a ? reinterpret_cast<T*>(float_atoms(a)) : nullptr;
}

// A single column of y (x #. y with a list of place values): one dot product per row of
// x, in four interleaved sums.
template <typename T>
static void column_product(T* z, const T* x, const T* y, int64_t m, int64_t k) {
    for (int64_t i = 0; i < m; ++i) {
        const T* row = x + i * k;
        T s[4] = {};
        int64_t p = 0;
        for (; p + 4 <= k; p += 4)
            for (int c = 0; c < 4; ++c) s[c] += row[p + c] * y[p + c];
        for (; p < k; ++p) s[0] += row[p] * y[p];
        z[i] += (s[0] + s[1]) + (s[2] + s[3]);
    }
}

template <typename T>
static bool blocked_product(T* z, const T* x, const T* y, int64_t m, int64_t k, int64_t n) {
    if (m == 0 || n == 0 || k == 0) return true;  // nothing to add to the zeros
    if (n == 1) {
        column_product(z, x, y, m, k);
        return true;
    }
    T* panel = scratch<T>(k * PANEL);
    if (!panel) return false;
    for (int64_t j = 0; j < n; j += PANEL) {
        int width = int(std::min<int64_t>(PANEL, n - j));
        for (int64_t p = 0; p < k; ++p) {  // the panel's columns, zero past the last one
            T* d = panel + p * PANEL;
            const T* s = y + p * n + j;
            for (int c = 0; c < PANEL; ++c) d[c] = c < width ? s[c] : T(0);
        }
        int64_t i = 0;
        for (; i + ROWS <= m; i += ROWS) tile<T, ROWS>(z, x, panel, i, k, n, j, width);
        for (; i < m; ++i) tile<T, 1>(z, x, panel, i, k, n, j, width);
    }
    return true;
}

// FLOAT with an infinity or NaN somewhere: 0 times anything is 0, as with the verb *.
static void float_product_with_zero_rule(double* z, const double* x, const double* y, int64_t m,
                                         int64_t k, int64_t n) {
    for (int64_t i = 0; i < m; ++i)
        for (int64_t p = 0; p < k; ++p) {
            double a = x[i * k + p];
            if (a == 0) continue;
            const double* yr = y + p * n;
            double* zr = z + i * n;
            for (int64_t j = 0; j < n; ++j)
                if (yr[j] != 0) zr[j] += a * yr[j];
        }
}

// No infinity and no NaN among n doubles: no exponent field of all ones. The loop over the
// bits has no branch and vectorises.
static bool all_finite(const double* v, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        constexpr uint64_t EXPONENT = uint64_t(0x7FF) << 52;
        uint64_t bad = 0;
        for (int64_t i = 0; i < n; ++i) {
            uint64_t bits;
            std::memcpy(&bits, v + i, 8);
            bad |= uint64_t((bits & EXPONENT) == EXPONENT);
        }
        return bad == 0;
    });
}

// BOOL: every row of y picked by a 1 in the row of x is added into the row of z.
static void bool_product(int32_t* z, const uint8_t* x, const uint8_t* y, int64_t m, int64_t k,
                         int64_t n) {
    for (int64_t i = 0; i < m; ++i) {
        int32_t* zr = z + i * n;
        for (int64_t p = 0; p < k; ++p) {
            if (!x[i * k + p]) continue;
            const uint8_t* yr = y + p * n;
            for (int64_t j = 0; j < n; ++j) zr[j] += yr[j];
        }
    }
}

static void complex_product(Complex* z, const Complex* x, const Complex* y, int64_t m, int64_t k,
                            int64_t n) {
    for (int64_t i = 0; i < m; ++i) {
        Complex* zr = z + i * n;
        for (int64_t p = 0; p < k; ++p) {
            Complex a = x[i * k + p];
            if (a.re == 0 && a.im == 0) continue;
            const Complex* yr = y + p * n;
            for (int64_t j = 0; j < n; ++j) {
                zr[j].re += a.re * yr[j].re - a.im * yr[j].im;
                zr[j].im += a.re * yr[j].im + a.im * yr[j].re;
            }
        }
    }
}

// ---- the BLAS --------------------------------------------------------------------
// Below this many multiply-adds the call costs more than the blocked kernel takes.
constexpr int64_t BLAS_WORK = 4096;

static bool worth_blas(int64_t m, int64_t k, int64_t n) {
    return m > 0 && n > 0 && k > 0 && double(m) * double(k) * double(n) >= double(BLAS_WORK) &&
           m <= INT32_MAX && k <= INT32_MAX && n <= INT32_MAX;
}

// A long product is made a block of rows at a time, each about this many multiply-adds
// (some milliseconds), with the break polled between blocks.
constexpr double BLOCK_WORK = double(1 << 26);

static int64_t rows_per_block(int64_t m, int64_t k, int64_t n) {
    double rows = BLOCK_WORK / (double(k) * double(n));
    return rows >= double(m) ? m : std::max<int64_t>(64, int64_t(rows));
}

// z (m-by-n) = x (m-by-k) times y (k-by-n), row-major, by dgemm; false after a break.
static bool blas_product(double* z, const double* x, const double* y, int64_t m, int64_t k, int64_t n) {
    use_blas_threads();
    const int64_t block = rows_per_block(m, k, n);
    for (int64_t i = 0; i < m; i += block) {
        if (i && poll_interrupt()) return false;
        int64_t rows = std::min(block, m - i);
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, int(rows), int(n), int(k), 1.0, x + i * k,
                    int(k), y, int(n), 0.0, z + i * n, int(n));
    }
    return true;
}

static bool blas_complex_product(Complex* z, const Complex* x, const Complex* y, int64_t m, int64_t k,
                                 int64_t n) {
    use_blas_threads();
    const double unit[2] = {1, 0}, none[2] = {0, 0};
    const int64_t block = rows_per_block(m, 4 * k, n);  // four real products each
    for (int64_t i = 0; i < m; i += block) {
        if (i && poll_interrupt()) return false;
        int64_t rows = std::min(block, m - i);
        cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, int(rows), int(n), int(k), unit, x + i * k,
                    int(k), y, int(n), none, z + i * n, int(n));
    }
    return true;
}

static bool all_finite_complex(const Complex* v, int64_t n) {
    bool ok = true;
    for (int64_t i = 0; i < n; ++i) ok &= std::isfinite(v[i].re) & std::isfinite(v[i].im);
    return ok;
}

// ---- INT ---------------------------------------------------------------------------
// The largest magnitude of n atoms, from their least and greatest (two reductions that
// vectorise, where a running magnitude would not).
static double largest_magnitude(const int32_t* v, int64_t n) {
    int32_t low = 0, high = 0;
    for (int64_t i = 0; i < n; ++i) {
        low = std::min(low, v[i]);
        high = std::max(high, v[i]);
    }
    return std::max(-double(low), double(high));
}

// A bound on the magnitude of every partial sum: the largest magnitude in x times the sum
// over the rows of y of the largest magnitude in each.
static double sum_bound(const int32_t* x, const int32_t* y, int64_t m, int64_t k, int64_t n) {
    double rows = 0;
    for (int64_t p = 0; p < k; ++p) rows += largest_magnitude(y + p * n, n);
    return largest_magnitude(x, m * k) * rows;
}

// The INT result when every sum fits in 32 bits, else the FLOAT one.
template <typename T>
static Array* int_or_float_result(const T* sums, int64_t total, int64_t rank, const int32_t* shape) {
    bool fits = true;
    for (int64_t i = 0; i < total; ++i) fits &= sums[i] >= T(INT32_MIN) && sums[i] <= T(INT32_MAX);
    Array* r = new_array(fits ? INT : FLOAT, total, rank, shape);
    if (!r) return nullptr;
    if (fits) {
        int32_t* d = int_atoms(r);
        for (int64_t i = 0; i < total; ++i) d[i] = int32_t(sums[i]);
    } else {
        double* d = float_atoms(r);
        for (int64_t i = 0; i < total; ++i) d[i] = double(sums[i]);
    }
    return r;
}

template <typename T>
static Array* int_product_in(const int32_t* xa, const int32_t* ya, int64_t m, int64_t k, int64_t n,
                             int64_t rank, const int32_t* shape) {
    T* xs = scratch<T>(m * k);
    T* ys = scratch<T>(k * n);
    T* zs = scratch<T>(m * n);
    if (!xs || !ys || !zs) return nullptr;
    std::copy(xa, xa + m * k, xs);
    std::copy(ya, ya + k * n, ys);
    std::fill(zs, zs + m * n, T(0));
    if (!blocked_product(zs, xs, ys, m, k, n)) return nullptr;
    return int_or_float_result(zs, m * n, rank, shape);
}

// Integer sums are formed in 32 bits when no partial sum can pass 2^31, exact in doubles
// while every partial sum stays below 2^53, exact in 64-bit integers below 2^62; past that
// they are formed in doubles like integer + and *.
static Array* int_product(Array* x, Array* y, int64_t m, int64_t k, int64_t n, int64_t rank,
                          const int32_t* shape) {
    const int32_t* xa = int_atoms(x);
    const int32_t* ya = int_atoms(y);
    double bound = sum_bound(xa, ya, m, k, n);
    if (bound < 0x1p53 && worth_blas(m, k, n)) {
        // every product and partial sum is an integer below 2^53: the doubles are exact
        // in whatever order the BLAS adds them
        double* xs = scratch<double>(m * k);
        double* ys = scratch<double>(k * n);
        double* zs = scratch<double>(m * n);
        if (!xs || !ys || !zs) return nullptr;
        std::copy(xa, xa + m * k, xs);
        std::copy(ya, ya + k * n, ys);
        if (!blas_product(zs, xs, ys, m, k, n)) return nullptr;
        return int_or_float_result(zs, m * n, rank, shape);
    }
    if (bound < 0x1p31) {
        Array* r = new_array(INT, m * n, rank, shape);
        if (!r) return nullptr;
        std::fill(int_atoms(r), int_atoms(r) + m * n, 0);
        return blocked_product(int_atoms(r), xa, ya, m, k, n) ? r : nullptr;
    }
    if (bound >= 0x1p53 && bound < 0x1p62) return int_product_in<int64_t>(xa, ya, m, k, n, rank, shape);
    return int_product_in<double>(xa, ya, m, k, n, rank, shape);
}

// ---- +/ . * -------------------------------------------------------------------------
Array* matrix_product(Array* x, Array* y) {
    if (!x || !y) return nullptr;
    Mark before = temp_mark();
    // an empty argument of any type takes part as BOOL
    if (!(x->type & NUMERIC) && x->atoms == 0) x = new_array(BOOL, 0, x->rank, x->shape);
    if (!(y->type & NUMERIC) && y->atoms == 0) y = new_array(BOOL, 0, y->rank, y->shape);
    if (!x || !y) return nullptr;
    if (!(x->type & NUMERIC) || !(y->type & NUMERIC)) return signal_error(DOMAIN_ERROR);
    // a scalar beside a non-scalar: a list of the inner length
    if (x->rank == 0 && y->rank > 0) {
        x = reshape(scalar_int(y->shape[0]), x, nullptr);
        if (!x) return keep_result(nullptr, before);
    } else if (y->rank == 0 && x->rank > 0) {
        y = reshape(scalar_int(x->shape[x->rank - 1]), y, nullptr);
        if (!y) return keep_result(nullptr, before);
    }
    int64_t k = x->rank ? x->shape[x->rank - 1] : 1;
    int64_t ky = y->rank ? y->shape[0] : 1;
    if (k != ky) return signal_error(LENGTH_ERROR);
    int xr = x->rank ? x->rank - 1 : 0, yr = y->rank ? y->rank - 1 : 0;
    int32_t shape[2 * MAX_RANK];
    std::copy(x->shape, x->shape + xr, shape);
    if (yr) std::copy(y->shape + 1, y->shape + 1 + yr, shape + xr);
    int64_t m = bounded_product(xr, x->shape), n = bounded_product(yr, y->shape + 1);
    if (m && n && (m > INT32_MAX || n > INT32_MAX || m * n > INT32_MAX)) return signal_error(LIMIT_ERROR);
    if (!m || !n) m = n = 0;  // an empty result: no rows to compute
    uint32_t t = std::max(x->type, y->type);  // the numeric codes rise with the type order
    if (t == BOOL && x->type == BOOL && y->type == BOOL) {
        Array* r = new_array(INT, m * n, xr + yr, shape);
        if (!r) return nullptr;
        std::memset(int_atoms(r), 0, size_t(m * n) * 4);
        bool_product(int_atoms(r), bool_atoms(x), bool_atoms(y), m, k, n);
        return keep_result(r, before);
    }
    if (t == BOOL) t = INT;
    x = convert_or_fail(x, t);
    y = convert_or_fail(y, t);
    if (!x || !y) return keep_result(nullptr, before);
    Array* r = nullptr;
    if (t == INT) {
        r = int_product(x, y, m, k, n, xr + yr, shape);
    } else if (t == FLOAT) {
        r = new_array(FLOAT, m * n, xr + yr, shape);
        if (!r) return keep_result(nullptr, before);
        double* z = float_atoms(r);
        const bool finite = all_finite(float_atoms(x), m * k) && all_finite(float_atoms(y), k * n);
        if (finite && worth_blas(m, k, n)) {  // dgemm writes every atom of z
            if (!blas_product(z, float_atoms(x), float_atoms(y), m, k, n)) return keep_result(nullptr, before);
        } else {
            std::fill(z, z + m * n, 0.0);  // the loops add into z
            if (!finite) float_product_with_zero_rule(z, float_atoms(x), float_atoms(y), m, k, n);
            else if (!blocked_product(z, float_atoms(x), float_atoms(y), m, k, n)) return keep_result(nullptr, before);
        }
    } else {
        r = new_array(COMPLEX, m * n, xr + yr, shape);
        if (!r) return keep_result(nullptr, before);
        std::fill(complex_atoms(r), complex_atoms(r) + m * n, Complex{0, 0});
        if (worth_blas(m, k, n) && all_finite_complex(complex_atoms(x), m * k) &&
            all_finite_complex(complex_atoms(y), k * n)) {
            if (!blas_complex_product(complex_atoms(r), complex_atoms(x), complex_atoms(y), m, k, n))
                return keep_result(nullptr, before);
        } else {
            complex_product(complex_atoms(r), complex_atoms(x), complex_atoms(y), m, k, n);
        }
    }
    return keep_result(r, before);
}

}  // namespace zu
