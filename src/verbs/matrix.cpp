// verbs/matrix.cpp: matrix inverse and matrix divide (%.), on a QR decomposition by block
// Gram-Schmidt and the inverse of its triangular factor by 2-by-2 blocks. Both halve the
// columns at each level, so nearly all arithmetic happens inside the matrix product; the
// rest is written with the structural and arithmetic verbs, whose types and infinities apply.
#include "verbs/matrix.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"
#include "exec/primitives.h"
#include "verbs/product.h"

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

// ---- the QR decomposition ----------------------------------------------------------
// A with n <= 1 columns: Q is A divided by the length of its column (a zero column stays
// zero, since 0 % 0 is 0), R the n-by-n table of that length.
static Array* qr_of_column(Array* a, int64_t n) {
    Mark mark = temp_mark();
    Array* w = ravel(a, nullptr);
    Array* norm = square_root(matrix_product(w, conjugate(w, nullptr)), nullptr);
    Array* r = reshape(int_pair(int32_t(n), int32_t(n)), norm, nullptr);
    Array* q = ravel_items(divide(a, norm, nullptr), nullptr);
    return keep_result(link(q, r, nullptr), mark);
}

Array* qr_decompose(Array* a) {
    if (!a) return nullptr;
    if (a->rank > 2) return signal_error(RANK_ERROR);
    int64_t m = rows_of(a), n = columns_of(a);
    if (a->rank == 2 && n > m) return signal_error(LENGTH_ERROR);  // more columns than rows
    if (n <= 1) return qr_of_column(a, n);
    // two or more columns: the first h columns, then the others with their components
    // along the first h columns of Q removed (once: no second pass)
    Mark mark = temp_mark();
    int32_t h = int32_t((n + 1) / 2);
    Array* first = qr_decompose(take(int_pair(int32_t(m), h), a, nullptr));
    if (!first) return keep_result(nullptr, mark);
    Array* q0 = box_atoms(first)[0];
    Array* r0 = box_atoms(first)[1];
    Array* a1 = drop(int_pair(0, h), a, nullptr);
    Array* t = matrix_product(conjugate(transpose(q0, nullptr), nullptr), a1);
    Array* second = qr_decompose(minus(a1, matrix_product(q0, t), nullptr));
    if (!second) return keep_result(nullptr, mark);
    Array* q1 = box_atoms(second)[0];
    Array* r1 = box_atoms(second)[1];
    Array* q = stitch(q0, q1, nullptr);
    // R is [[R0, T], [0, R1]]: R1 overtaken from the right puts zeros on its left
    Array* lower = take(int_pair(int32_t(n - h), int32_t(-n)), r1, nullptr);
    Array* r = append(stitch(r0, t, nullptr), lower, nullptr);
    return keep_result(link(q, r, nullptr), mark);
}

// ---- the triangular inverse ----------------------------------------------------------
Array* triangular_inverse(Array* r) {
    if (!r) return nullptr;
    if (r->rank > 2) return signal_error(RANK_ERROR);
    int64_t n = columns_of(r);
    if (r->rank && r->shape[0] != n) return signal_error(LENGTH_ERROR);
    if (n <= 1) return reciprocal(r, nullptr);
    // [[A, B], [0, D]] has the inverse [[Ai, -Ai B Di], [0, Di]]
    Mark mark = temp_mark();
    int32_t h = int32_t((n + 1) / 2);
    Array* ai = triangular_inverse(take(int_pair(h, h), r, nullptr));
    Array* di = triangular_inverse(drop(int_pair(h, h), r, nullptr));
    Array* b = take(int_pair(h, int32_t(h - n)), r, nullptr);
    Array* x = negate(matrix_product(ai, matrix_product(b, di)), nullptr);
    Array* lower = take(int_pair(int32_t(n - h), int32_t(-n)), di, nullptr);
    return keep_result(append(stitch(ai, x, nullptr), lower, nullptr), mark);
}

// ---- rational rounding ---------------------------------------------------------------
// The diagonal of R holds the column lengths of the orthogonalised table, so the
// absolute value of its product is the absolute value of the determinant; the entries of
// the inverse of an integer table are multiples of 1 / |det|.
Array* rational_round(Array* r, Array* v) {
    if (!r || !v || v->type != FLOAT) return v;
    int64_t n = columns_of(r);
    double p = 1.0;
    for (int64_t i = 0; i < n; ++i) p *= real_at(r, i * n + i);
    double d = std::floor(0.5 + std::fabs(p));
    if (d == 0 || !(d <= 1e20)) return v;
    double* a = float_atoms(v);
    for (int64_t i = 0; i < v->atoms; ++i) a[i] = std::floor(0.5 + d * a[i]) / d;
    return v;
}

// ---- %. ------------------------------------------------------------------------------
// The left inverse P of y (rank at most 2) as an n-by-m table, and the R it came from.
// A singular y is no error: a zero pivot of R gives infinities through the reciprocal.
// domain error: a non-numeric y with atoms (from the arithmetic).
static Array* left_inverse(Array* y, Array** r) {
    Mark mark = temp_mark();
    Array* qr = qr_decompose(y);
    if (!qr) return keep_result(nullptr, mark);
    Array* q = box_atoms(qr)[0];
    *r = box_atoms(qr)[1];
    Array* qh = transpose(q, nullptr);
    if (y->type == COMPLEX) qh = conjugate(qh, nullptr);
    Array* p = matrix_product(triangular_inverse(*r), qh);
    if (!p) return keep_result(nullptr, mark);
    keep_results(p, *r, nullptr, mark);
    return p;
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
    Mark mark = temp_mark();
    Array* r = nullptr;
    Array* p = left_inverse(y, &r);
    if (!p) return keep_result(nullptr, mark);
    if (is_rounded(y)) rational_round(r, p);
    if (y->rank < 2) p = atoms_in_shape_of(y, p);
    return keep_result(p, mark);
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
    Mark mark = temp_mark();
    Array* r = nullptr;
    Array* p = left_inverse(y, &r);
    if (!p) return keep_result(nullptr, mark);
    bool round = is_rounded(y);
    if (round) rational_round(r, p);
    Array* z;
    if (y->rank == 0) {
        // a scalar y is a 1-by-1 table dividing every atom of x alike
        z = times(atoms_in_shape_of(y, p), x, nullptr);
    } else {
        if (y->rank < 2) p = atoms_in_shape_of(y, p);
        z = matrix_product(p, x);
    }
    if (z && round && (x->type == BOOL || x->type == INT)) rational_round(r, z);
    return keep_result(z, mark);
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
