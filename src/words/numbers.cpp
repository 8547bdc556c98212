// words/numbers.cpp: numeric constants. A number word (one number or a blank-separated
// list) is read field by field into doubles or complex values, then demoted exactly to
// the smallest type that holds every value: 1 0 is BOOL, 1 2 INT, 1.5 FLOAT.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"
#include "words/words.h"

namespace zu {

// ---- complex helpers --------------------------------------------------------------
// Real operands take the real path, so that an infinite real part does not produce a
// NaN imaginary part from 0 × infinity.
static Complex complex_product(Complex a, Complex b) {
    if (a.im == 0 && b.im == 0) return Complex{a.re * b.re, 0};
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

static Complex complex_sum(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

static Complex complex_quotient(Complex a, Complex b) {
    if (b.im == 0) return Complex{a.re / b.re, a.im == 0 ? 0 : a.im / b.re};
    double d = b.re * b.re + b.im * b.im;
    return Complex{(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// e ^ z.
static Complex exponential_of(Complex z) {
    if (z.im == 0) return Complex{std::exp(z.re), 0};
    double m = std::exp(z.re);
    return Complex{m * std::cos(z.im), m * std::sin(z.im)};
}

// b ^ z for a real base b > 0.
static Complex real_power(double b, Complex z) {
    if (z.im == 0) return Complex{std::pow(b, z.re), 0};
    return exponential_of(Complex{z.re * std::log(b), z.im * std::log(b)});
}

// ---- fields -------------------------------------------------------------------------
// A field is a run of bytes [p, p + n) of the word's working copy, '_' already turned
// into '-'. Each parser stores its value and answers false for an ill-formed field.

static bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of [p, p + n): optional '-', digits with an
// optional fraction (at least one digit in all), optional exponent e with optional '-'
// and digits. 0 when there is none.
static int64_t decimal_length(const char* p, int64_t n) {
    int64_t i = 0;
    if (i < n && p[i] == '-') ++i;
    int64_t digits = 0;
    while (i < n && is_decimal_digit(p[i])) ++i, ++digits;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && is_decimal_digit(p[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && p[i] == 'e') {
        int64_t j = i + 1;
        if (j < n && p[j] == '-') ++j;
        int64_t k = j;
        while (k < n && is_decimal_digit(p[k])) ++k;
        if (k > j) i = k;  // an exponent without digits is left over, so ill-formed
    }
    return i;
}

// The value of a checked decimal text of n bytes, read by the platform's conversion. The
// byte after it is set to 0 for the call (the copy is ours and has a byte to spare).
static double decimal_value(char* p, int64_t n) {
    char saved = p[n];
    p[n] = 0;
    double v = std::strtod(p, nullptr);
    p[n] = saved;
    return v;
}

// real: - is infinity, -- minus infinity, -. NaN; otherwise a decimal number, or two
// joined by r (a rational, computed as a double).
static bool real_field(char* p, int64_t n, double* value) {
    if (n == 0) return false;
    if (n == 1 && p[0] == '-') return *value = positive_infinity, true;
    if (n == 2 && p[0] == '-' && p[1] == '-') return *value = -positive_infinity, true;
    if (n == 2 && p[0] == '-' && p[1] == '.') return *value = quiet_nan, true;
    int64_t k = decimal_length(p, n);
    if (k == 0) return false;
    double v = decimal_value(p, k);
    if (n - k >= 2 && p[k] == 'r') {
        int64_t d = decimal_length(p + k + 1, n - k - 1);
        if (d == 0 || k + 1 + d != n) return false;
        double denominator = decimal_value(p + k + 1, d);
        if (denominator == 0) v = v > 0 ? positive_infinity : v < 0 ? -positive_infinity : 0;
        else v /= denominator;
        k = n;
    }
    if (k != n) return false;
    *value = v;
    return true;
}

static int64_t find_byte(const char* p, int64_t n, char c) {
    if (n <= 0) return -1;
    const void* at = std::memchr(p, c, size_t(n));
    return at ? static_cast<const char*>(at) - p : -1;
}

// complex: R, RjI, or the polar forms MadA (degrees) and MarA (radians).
static bool complex_field(char* p, int64_t n, Complex* value) {
    int64_t j = find_byte(p, n, 'j');
    if (j >= 0) {
        Complex z;
        if (!real_field(p, j, &z.re) || !real_field(p + j + 1, n - j - 1, &z.im)) return false;
        *value = z;
        return true;
    }
    int64_t a = find_byte(p, n, 'a');
    if (a < 0) {
        double re;
        if (!real_field(p, n, &re)) return false;
        *value = Complex{re, 0};
        return true;
    }
    double magnitude, angle;
    if (!real_field(p, a, &magnitude) || magnitude < 0) return false;
    if (a + 1 >= n || (p[a + 1] != 'd' && p[a + 1] != 'r')) return false;
    if (!real_field(p + a + 2, n - a - 2, &angle)) return false;
    const double pi = std::numbers::pi, two_pi = 2 * std::numbers::pi;
    if (p[a + 1] == 'd') angle *= pi / 180;
    if (std::fabs(angle) >= two_pi) angle -= two_pi * std::floor(angle / two_pi);
    if (angle < 0) angle += two_pi;
    // cos and sin miss 0 by a rounding at the quarter turns; those axes are exact.
    value->re = (angle == pi / 2 || angle == 3 * pi / 2) ? 0 : magnitude * std::cos(angle);
    value->im = angle == pi ? 0 : magnitude * std::sin(angle);
    return true;
}

// Value of a digit of base notation: 0-9 then a-z for 10 to 35; -1 for any other byte.
static int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// The digits [p, p + n) as a polynomial in base b: the sum of digit × place value, the
// place values running products of b from the last digit backwards.
static bool digits_value(const char* p, int64_t n, Complex b, Complex* value) {
    Complex sum{0, 0}, weight{1, 0};
    for (int64_t i = n - 1; i >= 0; --i) {
        int d = digit_value(p[i]);
        if (d < 0) return false;
        if (d) sum = complex_sum(sum, complex_product(Complex{double(d), 0}, weight));
        if (i) weight = complex_product(weight, b);
    }
    *value = sum;
    return true;
}

static bool general_field(char* p, int64_t n, Complex* value);

// BbD: the digits D (with an optional fraction and a leading '-') in the base B.
static bool base_field(char* p, int64_t n, int64_t b_at, Complex* value) {
    Complex base;
    if (!general_field(p, b_at, &base)) return false;
    char* d = p + b_at + 1;
    int64_t m = n - b_at - 1;
    bool negative = m > 0 && d[0] == '-';
    if (negative) ++d, --m;
    int64_t dot = find_byte(d, m, '.');
    int64_t whole = dot < 0 ? m : dot;
    int64_t fraction = dot < 0 ? 0 : m - dot - 1;
    if (!negative && whole + fraction == 0) return false;  // 2b or 2b.
    Complex v;
    if (!digits_value(d, whole, base, &v)) return false;
    if (fraction) {
        Complex f;
        if (!digits_value(d + dot + 1, fraction, base, &f)) return false;
        if (base.re == 0 && base.im == 0) {
            if (f.re != 0 || f.im != 0) v = Complex{positive_infinity, 0};
        } else {
            for (int64_t k = 0; k < fraction; ++k) f = complex_quotient(f, base);
            v = complex_sum(v, f);
        }
    }
    if (negative) v = Complex{-v.re, v.im == 0 ? 0 : -v.im};
    *value = v;
    return true;
}

// general: base notation when the field holds b, else MpE (M × pi ^ E), else MxE
// (M × e ^ E), else a complex field.
static bool general_field(char* p, int64_t n, Complex* value) {
    int64_t b = find_byte(p, n, 'b');
    if (b >= 0) return base_field(p, n, b, value);
    for (char separator : {'p', 'x'}) {
        int64_t s = find_byte(p, n, separator);
        if (s < 0) continue;
        Complex m, e;
        if (!complex_field(p, s, &m) || !complex_field(p + s + 1, n - s - 1, &e)) return false;
        Complex scale = separator == 'p' ? real_power(std::numbers::pi, e) : exponential_of(e);
        *value = complex_product(m, scale);
        return true;
    }
    return complex_field(p, n, value);
}

// ---- number_constant ---------------------------------------------------------------

// COMPLEX atoms whose imaginary parts are all exactly 0 as FLOAT. The exact demotion
// tests realness with a tolerance of 0 times the real part, which an infinite or NaN
// real part fails; such constants (_j0, 1j0 _) are real all the same.
static Array* real_parts_if_real(Array* a) {
    if (a->type != COMPLEX) return a;
    const Complex* z = complex_atoms(a);
    for (int32_t i = 0; i < a->atoms; ++i)
        if (z[i].im != 0) return a;
    Array* r = new_array(FLOAT, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    for (int32_t i = 0; i < a->atoms; ++i) float_atoms(r)[i] = z[i].re;
    return r;
}

static bool has_negative_zero(Array* a) {
    if (a->type != FLOAT) return false;
    const double* p = float_atoms(a);
    for (int32_t i = 0; i < a->atoms; ++i)
        if (p[i] == 0 && std::signbit(p[i])) return true;
    return false;
}

// The exact demotion, with one more rule: only +0 is a boolean zero, so _0 is INT 0.
// The shared demotion takes any zero as boolean; a BOOL result is raised to INT then.
static Array* smallest_exact(Array* a) {
    if (!a) return nullptr;
    bool negative_zero = has_negative_zero(a);
    Array* r = demote_to_smallest_exact(a);
    if (r && r->type == BOOL && negative_zero) r = convert_type(r, INT);
    return r;
}

Array* number_constant(int64_t length, const char* bytes) {
    Mark m = temp_mark();
    Array* copy = new_array(CHAR, length, 1, nullptr);
    if (!copy) return nullptr;
    char* text = char_atoms(copy);
    bool general = false, is_complex = false;
    int64_t fields = 0;
    for (int64_t i = 0; i < length; ++i) {
        char c = bytes[i];
        text[i] = c == '_' ? '-' : c == '\t' ? ' ' : c;
        general |= c == 'b' || c == 'p' || c == 'x';
        is_complex |= c == 'j' || c == 'a';
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++fields;
    }
    is_complex |= general;
    if (fields == 0) return keep_result(signal_error(ILL_FORMED_NUMBER), m);
    Array* r = new_array(is_complex ? COMPLEX : FLOAT, fields, fields == 1 ? 0 : 1, nullptr);
    if (!r) return nullptr;
    int64_t i = 0;
    for (int64_t k = 0; k < fields; ++k) {
        while (text[i] == ' ') ++i;
        int64_t start = i;
        while (i < length && text[i] != ' ') ++i;
        bool ok;
        if (!is_complex) ok = real_field(text + start, i - start, float_atoms(r) + k);
        else if (!general) ok = complex_field(text + start, i - start, complex_atoms(r) + k);
        else ok = general_field(text + start, i - start, complex_atoms(r) + k);
        if (!ok) return keep_result(signal_error(ILL_FORMED_NUMBER), m);
    }
    r = real_parts_if_real(r);
    return keep_result(smallest_exact(r), m);
}

}  // namespace zu
