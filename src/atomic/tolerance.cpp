// atomic/tolerance.cpp: the comparison tolerance and the tolerant primitives on doubles.
// With a tolerance of 0 they are the exact comparisons.
#include <cmath>
#include "atomic/atomic.h"

namespace zu {

Tolerance tolerance;

bool tolerant_equal(double a, double b) {
    if (a == b) return true;
    if ((a > 0) != (b > 0)) return false;
    double m = std::fmax(std::fabs(a), std::fabs(b));
    if (std::isinf(m)) return false;
    return std::fabs(a - b) <= tolerance.comparison * m;
}

bool tolerant_less(double a, double b) { return a < b && !tolerant_equal(a, b); }
bool tolerant_less_equal(double a, double b) { return a <= b || tolerant_equal(a, b); }

double tolerant_floor(double x) {
    double r = std::floor(x + 0.5);
    return (r > x && !tolerant_equal(r, x)) ? r - 1 : r;
}

double tolerant_ceiling(double x) {
    double r = std::floor(x + 0.5);
    return (r < x && !tolerant_equal(r, x)) ? r + 1 : r;
}

bool standard_equal(double a, double b) {
    return std::fabs(a - b) <= tolerance.standard * std::fmax(std::fabs(a), std::fabs(b));
}

bool nearly_real(const Complex& z) { return std::fabs(z.im) <= tolerance.standard * std::fabs(z.re); }

}  // namespace zu
