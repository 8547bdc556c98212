// atomic/circle.cpp: complex scalar routines (magnitude, signum, floor, residue, gcd,
// exp, log, sqrt), the wrapped and guarded real functions they use, the circle functions
// k o. y for k from _12 to 12, and the verbs o. j. r. and the monads of +. and *.
// Products with a zero factor are zero even against an infinity (sinh 710 is infinite).
#include "atomic/circle.h"
#include <cmath>
#include <limits>
#include "atomic/arith.h"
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
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double HALF_PI = 1.5707963267948966;
constexpr double TWO_PI = 6.283185307179586;
constexpr int EUCLID_LIMIT = 10000;

inline Complex add(const Complex& x, const Complex& y) { return {x.re + y.re, x.im + y.im}; }
inline Complex subtract(const Complex& x, const Complex& y) { return {x.re - y.re, x.im - y.im}; }
// Negations are written 0 - v so that a zero part stays +0 (no _0 in results).
inline Complex negative(const Complex& x) { return {0 - x.re, 0 - x.im}; }
inline Complex times_i(const Complex& x) { return {0 - x.im, x.re}; }        // i * x
inline Complex times_minus_i(const Complex& x) { return {x.im, 0 - x.re}; }  // -i * x
inline bool is_zero(const Complex& x) { return x.re == 0 && x.im == 0; }
const Complex ONE{1, 0};
const Complex I_UNIT{0, 1};
}  // namespace

// ---- complex scalar routines ----------------------------------------------------------

// |a + bi| without squaring the larger part, so no component overflows on the way.
double complex_magnitude(double a, double b) {
    double x = std::fabs(a), y = std::fabs(b);
    double big = std::fmax(x, y), small = std::fmin(x, y);
    if (big == 0) return 0;
    if (std::isinf(big)) return INF;
    double r = small / big;
    return big * std::sqrt(1 + r * r);
}

Complex complex_multiply(const Complex& x, const Complex& y) {
    if (is_zero(x) || is_zero(y)) return {0, 0};
    return {times_or_zero(x.re, y.re) - times_or_zero(x.im, y.im),
            times_or_zero(x.re, y.im) + times_or_zero(x.im, y.re)};
}

Complex complex_signum(const Complex& z) {
    if (is_zero(z)) return {0, 0};
    double m = complex_magnitude(z.re, z.im);
    return {z.re / m, z.im / m};
}

// Floor of a complex number: the Gaussian integer below z, moved up along the larger
// fraction when the two fractions sum (tolerantly) to 1 or more.
Complex complex_floor(const Complex& z) {
    double fa = std::floor(z.re), fb = std::floor(z.im);
    double ra = z.re - fa, rb = z.im - fb;
    if (ra + rb + tolerance.comparison < 1) return {fa, fb};
    if (ra >= rb) return {fa + 1, fb};
    return {fa, fb + 1};
}

Complex complex_ceiling(const Complex& z) { return negative(complex_floor(negative(z))); }

Complex complex_residue(const Complex& x, const Complex& y) {
    if (is_zero(x)) return y;
    Complex q = complex_divide(y, x);
    Complex f = complex_floor(q);
    if (complex_tolerant_equal(negative(complex_floor(negative(q))), f)) return {0, 0};
    return subtract(y, complex_multiply(x, f));
}

// Euclid with complex residues, then the result turned into the closed first quadrant.
// The loop is bounded: NaN components would never reach zero.
Complex complex_gcd(const Complex& x0, const Complex& y0) {
    Complex x = x0, y = y0;
    for (int step = 0; !is_zero(x); ++step) {
        if (step == EUCLID_LIMIT) return {std::nan(""), std::nan("")};
        Complex r = complex_residue(x, y);
        y = x;
        x = r;
    }
    bool re_negative = std::signbit(y.re), im_negative = std::signbit(y.im);
    if (!re_negative && !im_negative) return y;
    if (!re_negative) return {-y.im, y.re};
    if (!im_negative) return {y.im, -y.re};
    return {-y.re, -y.im};
}

Complex complex_lcm(const Complex& x, const Complex& y) {
    if (is_zero(x) || is_zero(y)) return {0, 0};
    return complex_multiply(x, complex_divide(y, complex_gcd(x, y)));
}

double wrapped_sin(double x) {
    if (std::isinf(x)) return 0;
    return std::sin(x - TWO_PI * std::floor(x / TWO_PI));
}

double wrapped_cos(double x) {
    if (std::isinf(x)) return 1;
    return std::cos(x - TWO_PI * std::floor(x / TWO_PI));
}

double guarded_sinh(double x) { return x < -709 ? -INF : x > 709 ? INF : std::sinh(x); }
double guarded_cosh(double x) { return std::fabs(x) > 709 ? INF : std::cosh(x); }

Complex complex_exp(const Complex& z) {
    double r = guarded_exp(z.re);
    return {times_or_zero(r, wrapped_cos(z.im)), times_or_zero(r, wrapped_sin(z.im))};
}

Complex complex_log(const Complex& z) {
    const double a = z.re, b = z.im;
    double re;
    if (b == 0) re = std::isinf(a) ? INF : a == 0 ? -INF : real_log(std::fabs(a));
    else re = real_log(complex_magnitude(a, b));
    return {re, is_zero(z) ? 0.0 : std::atan2(b, a)};
}

Complex complex_sqrt(const Complex& z) {
    const double a = z.re, b = z.im;
    double x = std::fabs(a), y = std::fabs(b);
    double big = std::fmax(x, y), small = std::fmin(x, y);
    if (big == 0) return {0, 0};
    double q = 0.5 * small / big;
    double w = std::sqrt(x / 2 + big * std::sqrt(0.25 + q * q));
    double h = b / (2 * w);
    if (a >= 0) return {w, h};
    return b >= 0 ? Complex{std::fabs(h), w} : Complex{std::fabs(h), -w};
}

// ---- circle functions ---------------------------------------------------------------------

static Complex sine(const Complex& y) {
    return {times_or_zero(wrapped_sin(y.re), guarded_cosh(y.im)),
            times_or_zero(wrapped_cos(y.re), guarded_sinh(y.im))};
}
static Complex cosine(const Complex& y) {
    return {times_or_zero(wrapped_cos(y.re), guarded_cosh(y.im)),
            0 - times_or_zero(wrapped_sin(y.re), guarded_sinh(y.im))};
}
static Complex sinh_of(const Complex& y) { return times_minus_i(sine(times_i(y))); }
static Complex cosh_of(const Complex& y) { return cosine(times_i(y)); }
// sqrt(y^2 - 1) on the principal branch: (y + 1) * sqrt((y - 1) % (y + 1)).
static Complex root_square_less_one(const Complex& y) {
    Complex up = add(y, ONE);
    return complex_multiply(up, complex_sqrt(complex_divide(subtract(y, ONE), up)));
}
static Complex arcsinh_of(const Complex& y) {
    if (y.re < 0) return negative(arcsinh_of(negative(y)));  // one level: -y has re > 0
    Complex r = complex_sqrt(complex_multiply(subtract(y, I_UNIT), add(y, I_UNIT)));
    return complex_log(add(y, r));
}
static Complex arctanh_of(const Complex& y) {
    Complex l = complex_log(complex_divide(add(ONE, y), subtract(ONE, y)));
    return {0.5 * l.re, 0.5 * l.im};
}
static Complex arcsin_of(const Complex& y) { return times_minus_i(arcsinh_of(times_i(y))); }

Complex circle_function(const Complex& kz, const Complex& y) {
    const double kr = kz.re;
    if (kz.im != 0 || kr != std::floor(kr) || kr < -12 || kr > 12) {
        signal_error(DOMAIN_ERROR);  // 13 o. 1, 1.5 o. 1, 1j1 o. 1
        return {0, 0};
    }
    switch (int(kr)) {
    case 0: return complex_sqrt(complex_multiply(subtract(ONE, y), add(ONE, y)));
    case 1: return sine(y);
    case 2: return cosine(y);
    case 3: return complex_divide(sine(y), cosine(y));
    case 4: return complex_sqrt(complex_multiply(add(y, I_UNIT), subtract(y, I_UNIT)));
    case 5: return sinh_of(y);
    case 6: return cosh_of(y);
    case 7: return complex_divide(sinh_of(y), cosh_of(y));
    case 8: return complex_sqrt(complex_multiply(add(I_UNIT, y), subtract(I_UNIT, y)));
    case 9: return {y.re, 0};
    case 10: return {complex_magnitude(y.re, y.im), 0};
    case 11: return {y.im, 0};
    case 12:
        if (is_zero(y)) return {0, 0};
        return times_minus_i(complex_log(complex_signum(y)));
    case -1: return arcsin_of(y);
    case -2: return subtract(Complex{HALF_PI, 0}, arcsin_of(y));
    case -3: return times_minus_i(arctanh_of(times_i(y)));
    case -4: return root_square_less_one(y);
    case -5: return arcsinh_of(y);
    case -6: {
        Complex w = complex_log(add(y, root_square_less_one(y)));
        if (!(w.re > 0)) return {0, std::fabs(w.im)};
        return w;
    }
    case -7: return arctanh_of(y);
    case -8: return negative(complex_sqrt(complex_multiply(add(I_UNIT, y), subtract(I_UNIT, y))));
    case -9: return y;
    case -10: return {y.re, 0 - y.im};
    case -11: return times_i(y);
    default: return complex_exp(times_i(y));  // -12
    }
}

bool circle_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return circle_function(a, b); });
    return true;
}

// ---- verbs ----------------------------------------------------------------------------------

// o. y: pi times y, FLOAT (COMPLEX for complex y).
Array* pi_times(Array* y, Array*) { return atomic_dyad(pi_value, y, ID_TIMES); }

// x o. y: the circle function x of y in complex arithmetic, FLOAT when every result is
// nearly real. domain error: x not an integer from _12 to 12, characters, boxes.
Array* circle(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_CIRCLE); }

// j. y: 0j1 * y; x j. y: x + 0j1 * y. Both COMPLEX.
Array* imaginary(Array* y, Array*) { return atomic_dyad(imaginary_unit, y, ID_TIMES); }
Array* complex_from(Array* x, Array* y, Array*) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(plus(x, imaginary(y, nullptr), nullptr), m);
}

// r. y: the point at angle y on the unit circle, ^ 0j1 * y (empty y: an empty FLOAT list);
// x r. y: x * r. y.
Array* polar_unit(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    return keep_result(exponential(imaginary(y, nullptr), nullptr), m);
}
Array* polar_from(Array* x, Array* y, Array*) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(times(x, polar_unit(y, nullptr), nullptr), m);
}

// +. y: real and imaginary parts, 9 11 o. y; *. y: magnitude and angle, 10 12 o. y; each
// atom of y gives a pair along a new last axis.
static Array* circle_pair(Array* y, int32_t a, int32_t b) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    return keep_result(atomic_dyad_ranked(int_pair(a, b), y, ID_CIRCLE, 1, 0), m);
}
Array* real_imaginary(Array* y, Array*) { return circle_pair(y, 9, 11); }
Array* magnitude_angle(Array* y, Array*) { return circle_pair(y, 10, 12); }

}  // namespace zu

#pragma GCC pop_options
