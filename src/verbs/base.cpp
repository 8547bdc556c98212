// verbs/base.cpp: base (#.) and antibase (#:). Base is the matrix product of the digits
// with the place values of the radix; bit lists shorter than 32 are packed straight into
// integers. Integer antibase works in 64-bit integers; other data in its own type.
#include "verbs/base.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/arith.h"
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/rank.h"
#include "verbs/product.h"
#include "verbs/shape.h"

namespace zu {

// ---- place values -----------------------------------------------------------------
// The place values of n digits in radix b (a scalar or a list; a list gives one value per
// element): w[last] = 1 and w[k] the product of the radices after position k. INT radices
// are multiplied in doubles and come back as INT when every value fits; FLOAT, BOOL and
// COMPLEX radices keep their type. domain error: a radix that is not a number.
static Array* base_weights(int64_t n, Array* b) {
    if (!b) return nullptr;
    if (b->atoms == 0 && b->rank) return new_array(INT, 0, 1, nullptr);  // no radices, no digits
    if (!(b->type & NUMERIC)) return signal_error(DOMAIN_ERROR);  // 'ab' #. 1 2
    if (b->rank) n = b->atoms;
    bool list = b->rank != 0;
    Mark m = temp_mark();
    Array* w = nullptr;
    if (b->type == INT || b->type == FLOAT) {
        w = new_array(FLOAT, n, 1, nullptr);
        if (!w) return nullptr;
        double* v = float_atoms(w);
        Array* d = b->type == INT ? convert_type(b, FLOAT) : b;
        if (!d) return keep_result(nullptr, m);
        const double* r = float_atoms(d);
        double p = 1;
        for (int64_t k = n - 1; k >= 0; --k) {
            v[k] = p;
            p *= r[list ? k : 0];
        }
        if (b->type == INT) w = demote_fitting_floats(w);
    } else if (b->type == BOOL) {  // a product of booleans is their and
        w = new_array(BOOL, n, 1, nullptr);
        if (!w) return nullptr;
        const uint8_t* r = bool_atoms(b);
        uint8_t p = 1;
        for (int64_t k = n - 1; k >= 0; --k) {
            bool_atoms(w)[k] = p;
            p &= r[list ? k : 0];
        }
    } else {
        w = new_array(COMPLEX, n, 1, nullptr);
        if (!w) return nullptr;
        const Complex* r = complex_atoms(b);
        Complex p{1, 0};
        for (int64_t k = n - 1; k >= 0; --k) {
            complex_atoms(w)[k] = p;
            p = complex_multiply(p, r[list ? k : 0]);
        }
    }
    return keep_result(w, m);
}

// ---- #. -----------------------------------------------------------------------------
// Eight bytes of 0 or 1, the first the most significant bit: each byte's bit lands in the
// top byte of the product, and no two partial products overlap there.
static inline uint32_t pack_eight(const uint8_t* bits) {
    uint64_t w;
    std::memcpy(&w, bits, 8);
    return uint32_t((w * 0x8040201008040201ull) >> 56);
}

// x #. y: the last axis of y read as digits in radix x (a scalar or a list of radices);
// ranks 1 and 1. domain error: non-numeric radix or digits; length error: a list of
// radices and digits of different lengths.
Array* base_value(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, 1, base_value);  // lists of x
    Mark m = temp_mark();
    int64_t n = y->rank ? y->shape[y->rank - 1] : 1;
    return keep_result(matrix_product(y, base_weights(n, x)), m);
}

// #. y: the last axis of y read as base-2 digits, the first the most significant; rank 1.
// BOOL lists shorter than 32 are packed into INT directly.
Array* base_two(Array* y, Array* self) {
    if (!y) return nullptr;
    int64_t n = y->rank ? y->shape[y->rank - 1] : 1;
    if (y->type != BOOL || n >= 32) return base_value(two, y, nullptr);
    int rank = y->rank ? y->rank - 1 : 0;
    int64_t lists = n ? y->atoms / n : axis_product(rank, y->shape);
    Array* r = new_array(INT, lists, rank, y->shape);
    if (!r) return nullptr;
    const uint8_t* b = bool_atoms(y);
    int32_t* z = int_atoms(r);
    for (int64_t i = 0; i < lists; ++i, b += n) {
        uint32_t v = 0;
        int64_t j = 0;
        for (; j + 8 <= n; j += 8) v = (v << 8) | pack_eight(b + j);
        for (; j < n; ++j) v = (v << 1) | b[j];
        z[i] = int32_t(v);
    }
    return r;
}

// ---- #: -----------------------------------------------------------------------------
// Digits of every atom of y in the radices x (L of them): the result has shape ($y),L.
// Integer digits: digit = x[i] | v and v = (v - digit) % x[i] (0 for a zero radix), with
// v in 64 bits so that _1 as a radix cannot overflow. False when a digit does not fit T.
template <typename T>
static bool integer_digits(const int32_t* x, int64_t L, const int32_t* y, int64_t count, T* z) {
    bool fits = true;
    for (int64_t a = 0; a < count; ++a) {
        int64_t v = y[a];
        T* d = z + a * L;
        for (int64_t i = L - 1; i >= 0; --i) {
            int64_t r = v, q = x[i];
            if (q) {
                r = v % q;
                if (r && ((r < 0) != (q < 0))) r += q;  // the residue takes the sign of x
                v = (v - r) / q;
            } else {
                v = 0;
            }
            d[i] = T(r);
            fits &= r >= INT32_MIN && r <= INT32_MAX;
        }
    }
    return fits;
}

static void float_digits(const double* x, int64_t L, const double* y, int64_t count, double* z) {
    for (int64_t a = 0; a < count; ++a) {
        double v = y[a];
        double* d = z + a * L;
        for (int64_t i = L - 1; i >= 0; --i) {
            double r = float_residue(x[i], v);
            v = x[i] == 0 ? 0 : (v - r) / x[i];
            d[i] = r;
        }
    }
}

static void complex_digits(const Complex* x, int64_t L, const Complex* y, int64_t count, Complex* z) {
    for (int64_t a = 0; a < count; ++a) {
        Complex v = y[a];
        Complex* d = z + a * L;
        for (int64_t i = L - 1; i >= 0; --i) {
            Complex r = complex_residue(x[i], v);
            bool zero_radix = x[i].re == 0 && x[i].im == 0;
            v = zero_radix ? Complex{0, 0} : complex_divide({v.re - r.re, v.im - r.im}, x[i]);
            d[i] = r;
        }
    }
}

// x #: y: y written as digits in the radices x, the last digit first computed; ranks 1
// and 0. A scalar x gives x | y. Digits beyond the capacity of x are lost; a zero radix
// takes the whole rest. domain error: non-numeric radix or data.
Array* antibase(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, 0, antibase);  // lists of x
    if (x->rank == 0) return residue(x, y, nullptr);
    Mark m = temp_mark();
    if (x->atoms == 0) x = new_array(INT, 0, 1, nullptr);  // no radices: no digits
    if (y->atoms == 0 && !(y->type & NUMERIC)) y = new_array(INT, 0, y->rank, y->shape);
    if (!x || !y) return nullptr;
    if (!(x->type & NUMERIC) || !(y->type & NUMERIC)) return signal_error(DOMAIN_ERROR);
    int64_t L = x->atoms;
    int32_t shape[MAX_RANK + 1];
    std::copy(y->shape, y->shape + y->rank, shape);
    shape[y->rank] = int32_t(L);
    int64_t total = int64_t(y->atoms) * L;
    if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    uint32_t t = std::max({x->type, y->type, uint32_t(INT)});
    x = convert_or_fail(x, t);
    y = convert_or_fail(y, t);
    if (!x || !y) return keep_result(nullptr, m);
    Array* r = new_array(t, total, y->rank + 1, shape);
    if (!r) return keep_result(nullptr, m);
    if (t == INT) {
        if (!integer_digits(int_atoms(x), L, int_atoms(y), y->atoms, int_atoms(r))) {
            r = new_array(FLOAT, total, y->rank + 1, shape);  // a digit past 32 bits
            if (!r) return keep_result(nullptr, m);
            integer_digits(int_atoms(x), L, int_atoms(y), y->atoms, float_atoms(r));
        }
    } else if (t == FLOAT) {
        float_digits(float_atoms(x), L, float_atoms(y), y->atoms, float_atoms(r));
    } else {
        complex_digits(complex_atoms(x), L, complex_atoms(y), y->atoms, complex_atoms(r));
    }
    if (error_pending()) return keep_result(nullptr, m);
    return keep_result(r, m);
}

// #: y: the base-2 digits of y, as many as the largest magnitude needs; rank unbounded.
// BOOL y: each bit is its own digit. INT y: BOOL digits, negative numbers in two's
// complement within the digit count. FLOAT and COMPLEX y: (d $ 2) #: y.
// domain error: y not numeric, or an infinite or NaN magnitude.
Array* antibase_two(Array* y, Array* self) {
    if (!y) return nullptr;
    int32_t shape[MAX_RANK + 1];
    std::copy(y->shape, y->shape + y->rank, shape);
    if (y->type == BOOL || y->atoms == 0) {  // one digit per bit, or none at all
        shape[y->rank] = y->atoms ? 1 : 0;
        Array* r = new_array(y->type, y->atoms, y->rank + 1, shape);
        if (r) std::memcpy(atoms_of(r), atoms_of(y), size_t(y->atoms) * atom_size(y->type));
        return r;
    }
    if (!(y->type & NUMERIC)) return signal_error(DOMAIN_ERROR);
    if (y->type == INT) {
        const int32_t* v = int_atoms(y);
        int64_t big = 0;
        for (int32_t i = 0; i < y->atoms; ++i) big = std::max(big, std::abs(int64_t(v[i])));
        int d = 0;
        for (int64_t m = big; m; m >>= 1) ++d;
        d = std::clamp(d, 1, 32);  // 2147483648, the magnitude of _2147483648, needs 32
        int64_t total = int64_t(y->atoms) * d;
        if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
        shape[y->rank] = d;
        Array* r = new_array(BOOL, total, y->rank + 1, shape);
        if (!r) return nullptr;
        uint8_t* z = bool_atoms(r);
        // the digits of two's complement: halving with the remainder taken as 0 or 1 is
        // the arithmetic shift, so digit j is bit d-1-j of v
        for (int32_t i = 0; i < y->atoms; ++i, z += d)
            for (int j = 0; j < d; ++j) z[j] = uint8_t((v[i] >> (d - 1 - j)) & 1);
        return r;
    }
    Mark before = temp_mark();
    double big = 1;
    for (int32_t i = 0; i < y->atoms; ++i) {
        double m = y->type == FLOAT ? std::fabs(float_atoms(y)[i])
                                    : complex_magnitude(complex_atoms(y)[i].re, complex_atoms(y)[i].im);
        if (!std::isfinite(m)) return signal_error(DOMAIN_ERROR);  // #: _
        big = std::max(big, m);
    }
    double d = 1 + tolerant_floor(std::log(big) / std::log(2.0));
    Array* radices = reshape(scalar_int(int32_t(d)), two, nullptr);
    return keep_result(antibase(radices, y, nullptr), before);
}

}  // namespace zu
