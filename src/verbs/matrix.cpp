// verbs/matrix.cpp: matrix inverse and matrix divide (%.), on a QR decomposition by block
// Gram-Schmidt and the inverse of its triangular factor by 2-by-2 blocks. Both halve the
// columns at each level, so nearly all arithmetic happens inside the matrix product; the
// rest is written with the structural and arithmetic verbs, whose types and infinities apply.
// Real tables of finite values past a small size go to LAPACK instead: a square one is
// inverted through its LU factors, a tall one decomposed by Householder reflections.
#include "verbs/matrix.h"
#include <lapacke.h>
#include <algorithm>
#include <cmath>
#include <utility>
#include "atomic/arith.h"
#include "atomic/atomic.h"
#include "atomic/machine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/rank.h"
#include "verbs/product.h"
#include "verbs/raze.h"
#include "verbs/reorder.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {

// Rows and columns of an argument of rank at most 2: a list is one column, a scalar 1-by-1.
static int64_t rows_of(const Array* a) { return a->rank ? a->shape[0] : 1; }
static int64_t columns_of(const Array* a) { return a->rank > 1 ? a->shape[1] : 1; }

// Atom i of a numeric array as a double (the real part of a complex atom).
static double real_at(Array* a, int64_t i) {
    switch (a->type) {
        case BOOL: return bool_atoms(a)[i];
        case INT: return int_atoms(a)[i];
        case FLOAT: return float_atoms(a)[i];
        case COMPLEX: return complex_atoms(a)[i].re;
        default: return 0;
    }
}

// ---- LAPACK ----------------------------------------------------------------------
// Tables with fewer columns than this keep the decomposition written with the verbs.
constexpr int64_t LAPACK_COLUMNS = 16;

// A real table of finite values, large enough for LAPACK, whose sizes fit its integers.
static bool takes_lapack(Array* a) {
    if (a->rank != 2 || !(a->type & (BOOL | INT | FLOAT))) return false;
    int64_t m = a->shape[0], n = a->shape[1];
    if (n < LAPACK_COLUMNS || n > m || m * n > INT32_MAX) return false;
    if (a->type != FLOAT) return true;
    bool finite = true;
    const double* v = float_atoms(a);
    for (int64_t i = 0; i < a->atoms; ++i) finite &= std::isfinite(v[i]);
    return finite;
}

// A new m-by-n FLOAT table (m rows given) and, in place of its atoms' row-major order, the
// columns of a one after another, as LAPACK reads them.
static Array* column_major_copy(Array* a) {
    int64_t m = a->shape[0], n = a->shape[1];
    Array* c = new_array(FLOAT, m * n, 2, a->shape);
    if (!c) return nullptr;
    double* d = float_atoms(c);
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = 0; j < n; ++j) d[j * m + i] = real_at(a, i * n + j);
    return c;
}

// Q ; R of a tall real table by dgeqrf and dorgqr. Householder reflections may leave
// negative lengths on the diagonal of R: each such row of R and column of Q changes sign,
// which keeps Q R and makes R the one the Gram-Schmidt steps give.
static Array* lapack_qr(Array* a) {
    use_blas_threads();
    Mark before = temp_mark();
    const int64_t m = a->shape[0], n = a->shape[1];
    Array* c = column_major_copy(a);
    Array* tau = new_array(FLOAT, n, 1, nullptr);
    Array* q = new_array(FLOAT, m * n, 2, a->shape);
    Array* r = new_array(FLOAT, n * n, 2, nullptr);
    if (!c || !tau || !q || !r) return keep_result(nullptr, before);
    r->shape[0] = r->shape[1] = int32_t(n);
    double* h = float_atoms(c);
    if (LAPACKE_dgeqrf(LAPACK_COL_MAJOR, int(m), int(n), h, int(m), float_atoms(tau)) != 0)
        return keep_result(signal_error(WS_FULL), before);
    double* rv = float_atoms(r);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) rv[i * n + j] = j >= i ? h[j * m + i] : 0.0;
    if (LAPACKE_dorgqr(LAPACK_COL_MAJOR, int(m), int(n), int(n), h, int(m), float_atoms(tau)) != 0)
        return keep_result(signal_error(WS_FULL), before);
    double* qv = float_atoms(q);
    for (int64_t j = 0; j < n; ++j) {
        const double sign = rv[j * n + j] < 0 ? -1.0 : 1.0;
        if (sign < 0)
            for (int64_t k = j; k < n; ++k) rv[j * n + k] = -rv[j * n + k];
        for (int64_t i = 0; i < m; ++i) qv[i * n + j] = sign * h[j * m + i];
    }
    return keep_result(link(q, r, nullptr), before);
}

// The inverse of a square real table through its LU factors (dgetrf, dgetri), and the
// magnitude of its determinant in *det; null without an error when a pivot is exactly
// zero (the caller then takes the QR path, whose reciprocals give the infinities).
static Array* lapack_inverse(Array* a, double* det) {
    use_blas_threads();
    Mark m = temp_mark();
    const int64_t n = a->shape[0];
    Array* c = column_major_copy(a);
    Array* pivots = new_array(INT, n, 1, nullptr);
    if (!c || !pivots) return keep_result(nullptr, m);
    double* v = float_atoms(c);
    lapack_int* p = reinterpret_cast<lapack_int*>(int_atoms(pivots));
    static_assert(sizeof(lapack_int) == sizeof(int32_t));
    lapack_int info = LAPACKE_dgetrf(LAPACK_COL_MAJOR, int(n), int(n), v, int(n), p);
    if (info > 0) return keep_result(nullptr, m);
    if (info < 0) return keep_result(signal_error(WS_FULL), m);
    double d = 1.0;
    for (int64_t i = 0; i < n; ++i) d *= v[i * n + i];
    *det = std::fabs(d);
    info = LAPACKE_dgetri(LAPACK_COL_MAJOR, int(n), v, int(n), p);
    if (info > 0) return keep_result(nullptr, m);
    if (info < 0) return keep_result(signal_error(WS_FULL), m);
    Array* z = new_array(FLOAT, n * n, 2, a->shape);
    if (!z) return keep_result(nullptr, m);
    double* zv = float_atoms(z);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) zv[i * n + j] = v[j * n + i];
    return keep_result(z, m);
}

// ---- the QR decomposition ----------------------------------------------------------
// A with n <= 1 columns: Q is A divided by the length of its column (a zero column stays
// zero, since 0 % 0 is 0), R the n-by-n table of that length.
static Array* qr_of_column(Array* a, int64_t n) {
    Mark m = temp_mark();
    Array* w = ravel(a, nullptr);
    Array* norm = square_root(matrix_product(w, conjugate(w, nullptr)), nullptr);
    Array* r = reshape(int_pair(int32_t(n), int32_t(n)), norm, nullptr);
    Array* q = ravel_items(divide(a, norm, nullptr), nullptr);
    return keep_result(link(q, r, nullptr), m);
}

Array* qr_decompose(Array* a) {
    if (!a) return nullptr;
    if (a->rank > 2) return signal_error(RANK_ERROR);
    int64_t m = rows_of(a), n = columns_of(a);
    if (a->rank == 2 && n > m) return signal_error(LENGTH_ERROR);  // more columns than rows
    if (n <= 1) return qr_of_column(a, n);
    if (takes_lapack(a)) return lapack_qr(a);
    // two or more columns: the first h columns, then the others with their components
    // along the first h columns of Q removed (once: no second pass)
    Mark before = temp_mark();
    int32_t h = int32_t((n + 1) / 2);
    Array* first = qr_decompose(take(int_pair(int32_t(m), h), a, nullptr));
    if (!first) return keep_result(nullptr, before);
    Array* q0 = box_atoms(first)[0];
    Array* r0 = box_atoms(first)[1];
    Array* a1 = drop(int_pair(0, h), a, nullptr);
    Array* t = matrix_product(conjugate(transpose(q0, nullptr), nullptr), a1);
    Array* second = qr_decompose(minus(a1, matrix_product(q0, t), nullptr));
    if (!second) return keep_result(nullptr, before);
    Array* q1 = box_atoms(second)[0];
    Array* r1 = box_atoms(second)[1];
    Array* q = stitch(q0, q1, nullptr);
    // R is [[R0, T], [0, R1]]: R1 overtaken from the right puts zeros on its left
    Array* lower = take(int_pair(int32_t(n - h), int32_t(-n)), r1, nullptr);
    Array* r = append(stitch(r0, t, nullptr), lower, nullptr);
    return keep_result(link(q, r, nullptr), before);
}

// ---- the triangular inverse ----------------------------------------------------------
Array* triangular_inverse(Array* r) {
    if (!r) return nullptr;
    if (r->rank > 2) return signal_error(RANK_ERROR);
    int64_t n = columns_of(r);
    if (r->rank && r->shape[0] != n) return signal_error(LENGTH_ERROR);
    if (n <= 1) return reciprocal(r, nullptr);
    // [[A, B], [0, D]] has the inverse [[Ai, -Ai B Di], [0, Di]]
    Mark m = temp_mark();
    int32_t h = int32_t((n + 1) / 2);
    Array* ai = triangular_inverse(take(int_pair(h, h), r, nullptr));
    Array* di = triangular_inverse(drop(int_pair(h, h), r, nullptr));
    Array* b = take(int_pair(h, int32_t(h - n)), r, nullptr);
    Array* x = negate(matrix_product(ai, matrix_product(b, di)), nullptr);
    Array* lower = take(int_pair(int32_t(n - h), int32_t(-n)), di, nullptr);
    return keep_result(append(stitch(ai, x, nullptr), lower, nullptr), m);
}

// ---- rational rounding ---------------------------------------------------------------
// The diagonal of R holds the column lengths of the orthogonalised table, so the
// absolute value of its product is the absolute value of the determinant; the entries of
// the inverse of an integer table are multiples of 1 / |det|.
static double diagonal_product(Array* r) {
    int64_t n = columns_of(r);
    double p = 1.0;
    for (int64_t i = 0; i < n; ++i) p *= real_at(r, i * n + i);
    return p;
}

// v rounded in place to multiples of 1/D, D the magnitude p of the determinant rounded.
static Array* round_to_determinant(double p, Array* v) {
    if (!v || v->type != FLOAT) return v;
    double d = std::floor(0.5 + std::fabs(p));
    if (d == 0 || !(d <= 1e20)) return v;
    double* a = float_atoms(v);
    for (int64_t i = 0; i < v->atoms; ++i) a[i] = std::floor(0.5 + d * a[i]) / d;
    return v;
}

Array* rational_round(Array* r, Array* v) {
    if (!r || !v || v->type != FLOAT) return v;
    return round_to_determinant(diagonal_product(r), v);
}

// ---- %. ------------------------------------------------------------------------------
// The left inverse P of y (rank at most 2) as an n-by-m table, and the magnitude of the
// determinant of a square y (the product of the diagonal of its R, or of its LU factors).
// A singular y is no error: a zero pivot of R gives infinities through the reciprocal.
// domain error: a non-numeric y with atoms (from the arithmetic).
static Array* left_inverse(Array* y, double* det) {
    Mark m = temp_mark();
    if (takes_lapack(y) && y->shape[0] == y->shape[1]) {
        Array* p = lapack_inverse(y, det);
        if (p || error_pending()) return keep_result(p, m);
    }
    Array* qr = qr_decompose(y);
    if (!qr) return keep_result(nullptr, m);
    Array* q = box_atoms(qr)[0];
    Array* r = box_atoms(qr)[1];
    *det = diagonal_product(r);
    Array* qh = transpose(q, nullptr);
    if (y->type == COMPLEX) qh = conjugate(qh, nullptr);
    return keep_result(matrix_product(triangular_inverse(r), qh), m);
}

// The inverse of an integer table has rational entries with the determinant as their
// common denominator: only a square BOOL or INT table is rounded.
static bool is_rounded(const Array* y) {
    return (y->type == BOOL || y->type == INT) && y->rank == 2 && y->shape[0] == y->shape[1];
}

// The atoms of p under the shape of y: a scalar y gives a scalar, a list a list.
static Array* atoms_in_shape_of(Array* y, Array* p) {
    return reshape(shape_of(y, nullptr), ravel(p, nullptr), nullptr);
}

// An empty frame of 2-cells: an empty FLOAT result with the frame followed by the cell
// shape, without calling the verb on a fill cell (a table of zeros is singular).
static bool has_empty_frame(const Array* y) {
    for (int i = 0; i < y->rank - 2; ++i)
        if (y->shape[i] == 0) return true;
    return false;
}

// %. y: the inverse of a square table, the least-squares left inverse of a table with
// more rows than columns (n-by-m for m-by-n); a list y gives y divided by the sum of the
// squares of its atoms, a scalar its reciprocal. Rank 2. length error: more columns than
// rows; domain error: a non-numeric y. A singular table gives infinite or huge values.
Array* matrix_inverse(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 2) {
        if (!has_empty_frame(y)) return rank_monad(y, self, 2, matrix_inverse);
        Array* z = new_array(FLOAT, 0, y->rank, y->shape);
        if (!z) return nullptr;
        std::swap(z->shape[y->rank - 2], z->shape[y->rank - 1]);  // cells n-by-m
        return z;
    }
    Mark m = temp_mark();
    double det = 0;
    Array* p = left_inverse(y, &det);
    if (!p) return keep_result(nullptr, m);
    if (is_rounded(y)) round_to_determinant(det, p);
    if (y->rank < 2) p = atoms_in_shape_of(y, p);
    return keep_result(p, m);
}

// x %. y: the least-squares solution z of y +/ . * z = x, (%. y) +/ . * x; for a scalar y,
// x times %. y. Ranks unbounded and 2. A square integer y is rounded as in the monad, and
// an integer x gives the exact rational quotient. length error: more columns than rows in
// y, a first axis of x other than the rows of y; domain error: non-numeric arguments.
Array* matrix_divide(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 2) {
        if (!has_empty_frame(y)) return rank_dyad(x, y, self, UNBOUNDED, 2, matrix_divide);
        // frame, then n, then the shape of x without its first axis
        if (x->rank && x->shape[0] != y->shape[y->rank - 2]) return signal_error(LENGTH_ERROR);
        int64_t rank = y->rank - 1 + (x->rank ? x->rank - 1 : 0);
        Array* z = new_array(FLOAT, 0, rank, nullptr);
        if (!z) return nullptr;
        std::copy(y->shape, y->shape + y->rank - 2, z->shape);
        z->shape[y->rank - 2] = y->shape[y->rank - 1];
        if (x->rank) std::copy(x->shape + 1, x->shape + x->rank, z->shape + y->rank - 1);
        return z;
    }
    Mark m = temp_mark();
    double det = 0;
    Array* p = left_inverse(y, &det);
    if (!p) return keep_result(nullptr, m);
    bool round = is_rounded(y);
    if (round) round_to_determinant(det, p);
    Array* z;
    if (y->rank == 0) {
        // a scalar y is a 1-by-1 table dividing every atom of x alike
        z = times(atoms_in_shape_of(y, p), x, nullptr);
    } else {
        if (y->rank < 2) p = atoms_in_shape_of(y, p);
        z = matrix_product(p, x);
    }
    if (z && round && (x->type == BOOL || x->type == INT)) round_to_determinant(det, z);
    return keep_result(z, m);
}

// ---- the services 128!:0 and 128!:1 ----------------------------------------------------
Array* qr_service(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 2) return rank_monad(y, self, 2, qr_service);
    return qr_decompose(y);
}

Array* triangular_inverse_service(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 2) return rank_monad(y, self, 2, triangular_inverse_service);
    return triangular_inverse(y);
}

}  // namespace zu
