// atomic/arith.cpp: the arithmetic verbs + - * % | <. >. ^ ! %: ^. and the monads of
// <: >: +: *: -:, with their run routines, residues, power, factorial and binomial.
// Integer + - * compute in 32 bits and check for overflow in the same pass; only when an
// atom overflows is the run redone in doubles (the result is then FLOAT).
#include "atomic/arith.h"
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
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

inline double divide_real(double a, double b) {
    double q = a / b;
    if (b == 0) q = a == 0 ? 0.0 : a * INF;  // 0 % 0 is 0, 5 % 0 is infinity
    return q;
}
inline bool is_integer(double v) { return v == std::floor(v); }
inline double double_of_bits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}
// (-1)^k for an integral k: -1 when k is odd.
inline double sign_power(double k) { return std::fmod(k, 2.0) == 0 ? 1.0 : -1.0; }
}  // namespace

// ---- scalar routines --------------------------------------------------------------------

// x | y on integers: the result has the sign of x (or is 0); _1 | y is 0 for every y.
int32_t integer_residue(int32_t x, int32_t y) {
    if (x == 0) return y;
    if (x == -1) return 0;
    int32_t r = y % x;
    if ((x > 0 && r < 0) || (x < 0 && r > 0)) r += x;
    return r;
}

// x | y on doubles: 0 when y % x is tolerantly an integer, else y - x * floor(y % x)
// when that has the sign of x.
double float_residue(double x, double y) {
    if (x == 0) return y;
    double q = y / x;
    double f = tolerant_floor(q);
    if (tolerant_equal(f, tolerant_ceiling(q))) return 0;
    double r = y - x * f;
    if (r != 0 && ((r > 0) == (x > 0))) return r;
    return 0;
}

Complex complex_divide(const Complex& x, const Complex& y) {
    double a = x.re, b = x.im, u = y.re, v = y.im;
    if (u == 0 && v == 0) {
        // infinite along the larger component of x; a zero component counts as positive
        if (a == 0 && b == 0) return {0, 0};
        if (std::fabs(a) > std::fabs(b)) return {std::signbit(a) ? -INF : INF, 0};
        return {0, std::signbit(b) ? -INF : INF};
    }
    if (std::fabs(u) < std::fabs(v)) {  // multiply both by i so that |u| >= |v|
        double na = -b, nb = a, nu = -v, nv = u;
        a = na, b = nb, u = nu, v = nv;
    }
    double e = a / u, f = b / u, g = v / u;
    double n = 1 + g * g;
    return {(e + f * g) / n, (f - e * g) / n};
}

// x ^ y: real arguments with an exact 32-bit integral exponent by repeated squaring,
// everything else through exp (y * log x).
Complex complex_power(const Complex& x, const Complex& y) {
    const bool real = x.im == 0 && y.im == 0;
    const double a = x.re, u = y.re;
    if (real) {
        if (a == 0) {
            if (u < 0) return {INF, 0};
            if (u == 0) return {1, 0};
            if (u > 0) return {0, 0};
            return {std::nan(""), 0};
        }
        if (is_integer(u) && u > -2147483648.0 && u <= 2147483647.0) {
            double base = a, acc = 1;
            int64_t count = int64_t(u);
            if (count < 0) {
                base = 1 / a;
                count = -count;
            }
            for (; count; count >>= 1) {
                if (count & 1) acc *= base;
                base *= base;
            }
            return {acc, 0};
        }
    }
    Complex r = complex_exp(complex_multiply(y, complex_log(x)));
    if (real && a < 0 && is_integer(u - 0.5)) r.re = 0;  // _4 ^ 0.5 is exactly 0j2
    return r;
}

double guarded_exp(double x) { return x > 709 ? INF : std::exp(x); }

// ! x, the gamma function of 1 + x. Integers are products, exact while they fit; others
// come from the C library's gamma function, correct to the last digit or so. Beyond 170
// either way, and at the poles (negative integers), the value is infinite.
double factorial_real(double x) {
    const double f = std::floor(x);
    const bool integer = x == f;
    if (std::fabs(x) > 170 || (integer && x < 0)) {
        bool even = std::fmod(f, 2.0) == 0;
        return x < 0 && even ? -INF : INF;
    }
    if (!integer) return std::tgamma(x + 1);
    double p = 1;
    for (; x > 1; x -= 1) p *= x;
    return p;
}

// Ways to choose k of n, integers 0 <= k <= n. Each factor is at least 2 once m is
// the smaller half, so the product is infinite after some 1100 steps at most; infinite
// arguments make it NaN at once (inf - inf), which also ends the loop.
double choose_exact(double k, double n) {
    double m = std::fmin(k, n - k);
    double p = 1;
    for (double i = 0; i < m && p < INF; i += 1) p *= (n - i) / (m - i);
    return std::floor(p + 0.5);
}

// x ! y as a product of k factors (y - i) % (k - i), k the whole number x or y - x (the two
// are the same value): exact in form, and free of the huge gamma values whose ratio it is.
static double binomial_product(double k, double y) {
    double p = 1;
    for (double i = 0; i < k; i += 1) p *= (y - i) / (k - i);
    return p;
}

// The gamma form of x ! y, gamma(1+y) % gamma(1+x) * gamma(1+y-x), where x or y is not a
// whole number. A whole x or y - x of at most 170 gives the product form; arguments whose
// gammas are finite, the ratio of the gammas; larger ones, the log-gamma form with the
// signs kept. A pole below (x or y - x a negative whole number) makes the value 0.
static double binomial_gamma(double x, double y) {
    const double d = y - x;
    const double small = 170;
    if (is_integer(x) && x >= 0 && x <= small) return binomial_product(x, y);
    if (is_integer(d) && d >= 0 && d <= small) return binomial_product(d, y);
    if (std::fabs(x) <= small && std::fabs(y) <= small && std::fabs(d) <= small)
        return factorial_real(y) / (factorial_real(x) * factorial_real(d));
    if ((is_integer(x) && x < 0) || (is_integer(d) && d < 0)) return 0;
    int sy, sx, sd;
    double l = lgamma_r(y + 1, &sy) - lgamma_r(x + 1, &sx) - lgamma_r(d + 1, &sd);
    return sy * sx * sd * std::exp(l);
}

double binomial_real(double x, double y) {
    const double d = y - x;
    const bool xi = is_integer(x), yi = is_integer(y);
    if (!xi && !yi) return d < 0 && is_integer(d) ? 0 : binomial_gamma(x, y);
    if (!xi) {
        if (y < 0) {
            signal_error(DOMAIN_ERROR);  // 0.5 ! _2
            return 0;
        }
        return binomial_gamma(x, y);
    }
    if (!yi) return x == 0 ? 1 : binomial_gamma(x, y);
    if (x >= 0 && y >= 0) return d >= 0 ? choose_exact(x, y) : 0;
    if (x >= 0 && y < 0 && d < 0) return sign_power(x) * choose_exact(x, x - y - 1);
    if (x < 0 && y >= 0 && d >= 0) return 0;
    if (x < 0 && y < 0) return d >= 0 ? sign_power(d) * choose_exact(-1 - y, -1 - x) : 0;
    return std::nan("");  // infinities whose difference has no sign
}

// ---- run routines -----------------------------------------------------------------------

bool add_bool(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<uint8_t, uint8_t, int32_t>(x, y, z, n, s, [](uint8_t a, uint8_t b) { return int32_t(a + b); });
    return true;
}
bool add_int_checked(const void* x, const void* y, void* z, int64_t n, int s) {
    return run_loop_checked<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b, int32_t& bad) {
        int32_t r = int32_t(uint32_t(a) + uint32_t(b));
        bad |= int32_t(uint32_t((a ^ r) & (b ^ r)) >> 31);  // both signs differ from the sum's
        return r;
    });
}
bool add_int_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, double>(x, y, z, n, s, [](int32_t a, int32_t b) { return double(a) + double(b); });
    return true;
}
bool add_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return a + b; });
    return true;
}
bool add_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) {
        return Complex{a.re + b.re, a.im + b.im};
    });
    return true;
}

bool subtract_bool(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<uint8_t, uint8_t, int32_t>(x, y, z, n, s, [](uint8_t a, uint8_t b) { return int32_t(a) - int32_t(b); });
    return true;
}
bool subtract_int_checked(const void* x, const void* y, void* z, int64_t n, int s) {
    return run_loop_checked<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b, int32_t& bad) {
        int32_t r = int32_t(uint32_t(a) - uint32_t(b));
        bad |= int32_t(uint32_t((a ^ b) & (a ^ r)) >> 31);  // signs differ and the result left a's
        return r;
    });
}
bool subtract_int_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, double>(x, y, z, n, s, [](int32_t a, int32_t b) { return double(a) - double(b); });
    return true;
}
bool subtract_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return a - b; });
    return true;
}
bool subtract_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) {
        return Complex{a.re - b.re, a.im - b.im};
    });
    return true;
}

bool times_int_checked(const void* x, const void* y, void* z, int64_t n, int s) {
    return run_loop_checked<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b, int32_t& bad) {
        int64_t p = int64_t(a) * int64_t(b);
        bad |= int32_t(p != int64_t(int32_t(p)));
        return int32_t(p);
    });
}
bool times_int_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, double>(x, y, z, n, s, [](int32_t a, int32_t b) { return double(a) * double(b); });
    return true;
}
bool times_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return times_or_zero(a, b); });
    return true;
}
bool times_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_multiply(a, b); });
    return true;
}

bool divide_bool(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<uint8_t, uint8_t, double>(x, y, z, n, s, [](uint8_t a, uint8_t b) {
        return b ? double(a) : a ? INF : 0.0;
    });
    return true;
}
bool divide_int(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, double>(x, y, z, n, s, [](int32_t a, int32_t b) { return divide_real(a, b); });
    return true;
}
bool divide_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return divide_real(a, b); });
    return true;
}
bool divide_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_divide(a, b); });
    return true;
}

bool residue_int(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b) { return integer_residue(a, b); });
    return true;
}
bool residue_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return float_residue(a, b); });
    return true;
}
bool residue_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_residue(a, b); });
    return true;
}

bool min_int(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b) { return b < a ? b : a; });
    return true;
}
bool min_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return b < a ? b : a; });
    return true;
}
bool max_int(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<int32_t, int32_t, int32_t>(x, y, z, n, s, [](int32_t a, int32_t b) { return b > a ? b : a; });
    return true;
}
bool max_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return b > a ? b : a; });
    return true;
}

bool power_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex a, Complex b) { return complex_power(a, b); });
    return true;
}
bool binomial_float(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<double, double, double>(x, y, z, n, s, [](double a, double b) { return binomial_real(a, b); });
    return true;
}
bool binomial_complex(const void* x, const void* y, void* z, int64_t n, int s) {
    run_loop<Complex, Complex, Complex>(x, y, z, n, s, [](Complex, Complex) {
        signal_error(NONCE_ERROR);
        return Complex{0, 0};
    });
    return true;
}

// ---- dyads ------------------------------------------------------------------------------
// x + y, x - y, x * y, x % y, x | y, x ^ y, x ! y: ranks 0 0 through the atomic table.
// domain error: characters or boxes; length error: shapes that do not agree.
Array* plus(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_PLUS); }
Array* minus(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_MINUS); }
Array* times(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_TIMES); }
Array* divide(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_DIVIDE); }
Array* residue(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_RESIDUE); }
Array* power(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_POWER); }
// x ! y; also domain error for a non-integral x with a negative integral y, nonce error
// for complex arguments.
Array* binomial(Array* x, Array* y, Array*) { return atomic_dyad(x, y, ID_BINOMIAL); }

// x %: y is y ^ % x.
Array* root(Array* x, Array* y, Array*) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    return keep_result(power(y, reciprocal(x, nullptr), nullptr), m);
}

// x ^. y is (^. y) % (^. x).
Array* logarithm(Array* x, Array* y, Array*) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    Array* ly = natural_log(y, nullptr);
    return keep_result(divide(ly, natural_log(x, nullptr), nullptr), m);
}

// ---- monads written as dyads with a constant --------------------------------------------
// - y is 0 - y, % y is 1 % y, <: y is y - 1, >: y is 1 + y, +: y is y + y, *: y is y * y,
// -: y is y % 2: their types follow the dyad's row (- of BOOL is INT, -: is FLOAT).
Array* negate(Array* y, Array*) { return atomic_dyad(zero, y, ID_MINUS); }
Array* reciprocal(Array* y, Array*) { return atomic_dyad(one, y, ID_DIVIDE); }
Array* decrement(Array* y, Array*) { return atomic_dyad(y, one, ID_MINUS); }
Array* increment(Array* y, Array*) { return atomic_dyad(one, y, ID_PLUS); }
Array* double_value(Array* y, Array*) { return atomic_dyad(y, y, ID_PLUS); }
Array* square(Array* y, Array*) { return atomic_dyad(y, y, ID_TIMES); }
Array* halve(Array* y, Array*) { return atomic_dyad(y, two, ID_DIVIDE); }

// ---- monads by working type -------------------------------------------------------------
// Each takes its working type from monad_type (domain error for characters and boxes with
// atoms); an empty argument is never examined.

// + y: conjugate; numbers other than complex ones, and empty arguments, are copied.
Array* conjugate(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    uint32_t t = monad_type(&y, BOOL);
    if (!t) return keep_result(nullptr, m);
    if (t != COMPLEX) return keep_result(copy_array(y), m);
    return keep_result(atomic_monad(y, COMPLEX, [](const void* p, void* q, int64_t n) {
                           monad_loop<Complex, Complex>(p, q, n, [](Complex z) { return Complex{z.re, 0 - z.im}; });
                       }),
                       m);
}

// * y: signum; INT for real arguments (0 within the tolerance of zero), COMPLEX z % | z.
Array* signum(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* z = nullptr;
    switch (monad_type(&y, BOOL)) {
    case 0: break;
    case BOOL: z = copy_array(y); break;
    case INT:
        z = atomic_monad(y, INT, [](const void* p, void* q, int64_t n) {
            monad_loop<int32_t, int32_t>(p, q, n, [](int32_t v) { return int32_t(v > 0) - int32_t(v < 0); });
        });
        break;
    case FLOAT:
        z = atomic_monad(y, INT, [](const void* p, void* q, int64_t n) {
            const double t = tolerance.comparison;
            monad_loop<double, int32_t>(p, q, n, [t](double v) {
                return std::fabs(v) < t ? 0 : int32_t(v > 0) - int32_t(v < 0);
            });
        });
        break;
    default:
        z = atomic_monad(y, COMPLEX, [](const void* p, void* q, int64_t n) {
            monad_loop<Complex, Complex>(p, q, n, [](Complex v) {
                if (complex_magnitude(v.re, v.im) < tolerance.comparison) return Complex{0, 0};
                return complex_signum(v);
            });
        });
    }
    return keep_result(z, m);
}

// | y: magnitude; INT unless an atom is the most negative integer, whose magnitude needs
// FLOAT (then the whole result is FLOAT).
Array* magnitude(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* z = nullptr;
    switch (monad_type(&y, BOOL)) {
    case 0: break;
    case BOOL: z = copy_array(y); break;
    case INT: {
        const int32_t* p = int_atoms(y);
        int32_t lowest = 0;
        for (int32_t i = 0; i < y->atoms; ++i) lowest = p[i] < lowest ? p[i] : lowest;
        if (lowest == std::numeric_limits<int32_t>::min()) {
            z = atomic_monad(y, FLOAT, [](const void* a, void* b, int64_t n) {
                monad_loop<int32_t, double>(a, b, n, [](int32_t v) { return std::fabs(double(v)); });
            });
        } else {
            z = atomic_monad(y, INT, [](const void* a, void* b, int64_t n) {
                monad_loop<int32_t, int32_t>(a, b, n, [](int32_t v) { return v < 0 ? -v : v; });
            });
        }
        break;
    }
    case FLOAT:
        z = atomic_monad(y, FLOAT, [](const void* a, void* b, int64_t n) {
            monad_loop<double, double>(a, b, n, [](double v) { return std::fabs(v); });
        });
        break;
    default:
        z = atomic_monad(y, FLOAT, [](const void* a, void* b, int64_t n) {
            monad_loop<Complex, double>(a, b, n, [](Complex v) { return complex_magnitude(v.re, v.im); });
        });
    }
    return keep_result(z, m);
}

// <. y and >. y: tolerant floor and ceiling; FLOAT results become INT when they all fit.
static Array* round_verb(Array* y, bool up) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* z = nullptr;
    switch (monad_type(&y, BOOL)) {
    case 0: break;
    case BOOL:
    case INT: z = copy_array(y); break;
    case FLOAT:
        z = atomic_monad(y, FLOAT, up ? MonadRun([](const void* a, void* b, int64_t n) {
            monad_loop<double, double>(a, b, n, [](double v) { return tolerant_ceiling(v); });
        })
                                      : MonadRun([](const void* a, void* b, int64_t n) {
                                            monad_loop<double, double>(a, b, n, [](double v) { return tolerant_floor(v); });
                                        }));
        z = demote_fitting_floats(z);
        break;
    default:
        z = atomic_monad(y, COMPLEX, up ? MonadRun([](const void* a, void* b, int64_t n) {
            monad_loop<Complex, Complex>(a, b, n, [](Complex v) { return complex_ceiling(v); });
        })
                                        : MonadRun([](const void* a, void* b, int64_t n) {
                                              monad_loop<Complex, Complex>(a, b, n, [](Complex v) { return complex_floor(v); });
                                          }));
    }
    return keep_result(z, m);
}
Array* floor_verb(Array* y, Array*) { return round_verb(y, false); }
Array* ceiling_verb(Array* y, Array*) { return round_verb(y, true); }

// ^ y: exponential, FLOAT (at least); infinity past 709.
Array* exponential(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* z = nullptr;
    switch (monad_type(&y, FLOAT)) {
    case 0: break;
    case FLOAT:
        z = atomic_monad(y, FLOAT, [](const void* a, void* b, int64_t n) {
            monad_loop<double, double>(a, b, n, [](double v) { return guarded_exp(v); });
        });
        break;
    default:
        z = atomic_monad(y, COMPLEX, [](const void* a, void* b, int64_t n) {
            monad_loop<Complex, Complex>(a, b, n, [](Complex v) { return complex_exp(v); });
        });
    }
    return keep_result(z, m);
}

// ! y: factorial, the gamma function of 1 + y, FLOAT; nonce error for complex arguments.
Array* factorial(Array* y, Array*) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* z = nullptr;
    switch (monad_type(&y, FLOAT)) {
    case 0: break;
    case FLOAT:
        z = atomic_monad(y, FLOAT, [](const void* a, void* b, int64_t n) {
            monad_loop<double, double>(a, b, n, [](double v) { return factorial_real(v); });
        });
        break;
    default: signal_error(NONCE_ERROR);
    }
    return keep_result(z, m);
}

// The logarithm's loop over positive normal atoms; the result says whether some atom
// was not one (0, subnormal, infinite, negative or NaN).
static bool log_of_normals(const double* y, double* z, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        int32_t unusual = 0;
        for (int64_t i = 0; i < n; ++i) {
            double v = y[i];
            unusual |= int32_t(!(v >= SMALLEST_NORMAL && v <= LARGEST_DOUBLE));
            z[i] = log_of_normal(v, 0);
        }
        return unusual != 0;
    });
}

// The same loop with the processor's exponent and mantissa extraction in place of the
// bit manipulation, eight atoms at a time; the same operations on the same values, so
// the results are identical. Returns the atoms done (a multiple of 8).
__attribute__((target("avx512f")))
static int64_t log_of_normals_avx512(const double* y, double* z, int64_t n, bool* unusual) {
    const __m512d ln2_hi = _mm512_set1_pd(6.93147180369123816490e-01), ln2_lo = _mm512_set1_pd(1.90821492927058770002e-10);
    const __m512d lg1 = _mm512_set1_pd(6.666666666666735130e-01), lg2 = _mm512_set1_pd(3.999999999940941908e-01),
                  lg3 = _mm512_set1_pd(2.857142874366239149e-01), lg4 = _mm512_set1_pd(2.222219843214978396e-01),
                  lg5 = _mm512_set1_pd(1.818357216161805012e-01), lg6 = _mm512_set1_pd(1.531383769920937332e-01),
                  lg7 = _mm512_set1_pd(1.479819860511658591e-01);
    const __m512d ones = _mm512_set1_pd(1.0), twos = _mm512_set1_pd(2.0), half = _mm512_set1_pd(0.5);
    const __m512d smallest = _mm512_set1_pd(SMALLEST_NORMAL), largest = _mm512_set1_pd(LARGEST_DOUBLE);
    // the thresholds of log_of_normal on the high word of m in [1, 2): halve m from
    // about sqrt 2 on, and the two forms of the final sum
    const __m512d halve_from = _mm512_set1_pd(double_of_bits(0x3ff6a09c00000000u));
    const __m512d wide_from = _mm512_set1_pd(double_of_bits(0x3ff6147b00000000u));
    const __m512d wide_below = _mm512_set1_pd(double_of_bits(0x3ff6b85100000000u));
    __mmask8 odd = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d x = _mm512_loadu_pd(y + i);
        odd |= __mmask8(~(_mm512_cmp_pd_mask(x, smallest, _CMP_GE_OQ) & _mm512_cmp_pd_mask(x, largest, _CMP_LE_OQ)));
        __m512d e = _mm512_maskz_getexp_pd(0xff, x);
        __m512d m1 = _mm512_maskz_getmant_pd(0xff, x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
        __mmask8 big = _mm512_cmp_pd_mask(m1, halve_from, _CMP_GE_OQ);
        __mmask8 wide = _mm512_cmp_pd_mask(m1, wide_from, _CMP_GE_OQ) & _mm512_cmp_pd_mask(m1, wide_below, _CMP_LT_OQ);
        __m512d m = _mm512_mask_mul_pd(m1, big, m1, half);
        __m512d k = _mm512_mask_add_pd(e, big, e, ones);
        __m512d f = _mm512_sub_pd(m, ones);
        __m512d s = _mm512_div_pd(f, _mm512_add_pd(twos, f));
        __m512d q = _mm512_mul_pd(s, s), w = _mm512_mul_pd(q, q);
        __m512d odd_terms = _mm512_mul_pd(
            q, _mm512_add_pd(lg1, _mm512_mul_pd(w, _mm512_add_pd(lg3, _mm512_mul_pd(w, _mm512_add_pd(lg5, _mm512_mul_pd(w, lg7)))))));
        __m512d even_terms =
            _mm512_mul_pd(w, _mm512_add_pd(lg2, _mm512_mul_pd(w, _mm512_add_pd(lg4, _mm512_mul_pd(w, lg6)))));
        __m512d r = _mm512_add_pd(odd_terms, even_terms);
        __m512d hfsq = _mm512_mul_pd(_mm512_mul_pd(half, f), f);
        __m512d khi = _mm512_mul_pd(k, ln2_hi), klo = _mm512_mul_pd(k, ln2_lo);
        __m512d v1 = _mm512_sub_pd(
            khi, _mm512_sub_pd(_mm512_sub_pd(hfsq, _mm512_add_pd(_mm512_mul_pd(s, _mm512_add_pd(hfsq, r)), klo)), f));
        __m512d v2 = _mm512_sub_pd(khi, _mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(s, _mm512_sub_pd(f, r)), klo), f));
        _mm512_storeu_pd(z + i, _mm512_mask_blend_pd(wide, v2, v1));
    }
    *unusual = odd != 0;
    return i;
}

// The real logarithm and square root of FLOAT atoms that are all at least 0; false when
// some atom is below 0 or NaN (the results are then not used). The logarithm's loops take
// positive normal atoms, and a second pass, only when there is one, puts right 0,
// subnormals and infinity.
static bool real_log_run(const double* y, double* z, int64_t n) {
    bool unusual = false;
    int64_t done = vector_width == AVX512_VECTORS ? log_of_normals_avx512(y, z, n, &unusual) : 0;
    unusual |= log_of_normals(y + done, z + done, n - done);
    if (!unusual) return true;
    for (int64_t i = 0; i < n; ++i) {
        double v = y[i];
        if (!(v >= 0)) return false;
        if (!(v >= SMALLEST_NORMAL && v <= LARGEST_DOUBLE)) z[i] = real_log(v);
    }
    return true;
}
static bool real_sqrt_run(const double* y, double* z, int64_t n) {
    return vectorised([=]() ZU_VECTOR_BODY {
        int32_t bad = 0;
        for (int64_t i = 0; i < n; ++i) {
            double v = y[i];
            bad |= int32_t(!(v >= 0));
            double h = 0.5 * v;  // as the complex routine has it: sqrt (|a| % 2 + |a| % 2)
            z[i] = v == 0 ? 0.0 : std::sqrt(h + h);
        }
        return !bad;
    });
}

// ^. y and %: y of a real y whose atoms are all at least 0: the complex routine's real
// part is then exactly the real function and its imaginary part 0, so the result is the
// FLOAT array of the real function. Null (nothing signalled) when that does not hold.
static Array* real_monad(Array* y, bool (*run)(const double*, double*, int64_t)) {
    if (!y->atoms || !(y->type & (BOOL | INT | FLOAT))) return nullptr;
    Mark m = temp_mark();
    Array* f = convert_or_fail(y, FLOAT);
    Array* z = f ? new_array(FLOAT, f->atoms, f->rank, f->shape) : nullptr;
    if (!z) return keep_result(nullptr, m);
    // the runs signal nothing: long arguments are shared among the threads
    const double* a = float_atoms(f);
    double* r = float_atoms(z);
    std::atomic<bool> real{true};
    if (!for_pieces(f->atoms, [&](int64_t first, int64_t count) {
            if (!run(a + first, r + first, count)) real.store(false, std::memory_order_relaxed);
        }))
        return keep_result(nullptr, m);  // a break
    if (!real.load()) {
        pop_to(m);
        return nullptr;
    }
    return keep_result(z, m);
}

// ^. y and %: y: computed in complex and FLOAT when every atom is nearly real; the empty
// argument gives an empty FLOAT array.
static Array* complex_monad(Array* y, MonadRun routine) {
    if (!y) return nullptr;
    if (y->atoms == 0) return new_array(FLOAT, 0, y->rank, y->shape);
    Mark m = temp_mark();
    Array* c = convert_or_fail(y, COMPLEX);
    if (!c) return keep_result(nullptr, m);
    return keep_result(convert_if_possible(atomic_monad(c, COMPLEX, routine), FLOAT), m);
}

// ^. y: natural logarithm; ^. 0 is negative infinity, ^. _1 is 0jpi.
Array* natural_log(Array* y, Array*) {
    if (!y) return nullptr;
    if (Array* z = real_monad(y, real_log_run)) return z;
    if (error_pending()) return nullptr;
    return complex_monad(y, [](const void* a, void* b, int64_t n) {
        monad_loop<Complex, Complex>(a, b, n, [](Complex v) { return complex_log(v); });
    });
}

// %: y: square root; %: _4 is 0j2.
Array* square_root(Array* y, Array*) {
    if (!y) return nullptr;
    if (Array* z = real_monad(y, real_sqrt_run)) return z;
    if (error_pending()) return nullptr;
    return complex_monad(y, [](const void* a, void* b, int64_t n) {
        monad_loop<Complex, Complex>(a, b, n, [](Complex v) { return complex_sqrt(v); });
    });
}

}  // namespace zu

#pragma GCC pop_options
