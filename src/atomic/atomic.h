// atomic/atomic.h: numeric type order and conversions, the comparison tolerance and the
// tolerant comparisons, the atomic-verb drivers, and the scalar routines that other
// families share (complex arithmetic, residues, tolerant complex equality).
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/function.h"

namespace zu {

// The tolerances of comparison: the one in force (the fit conjunction and a few verbs change
// it for one application) and the standard one it returns to, 2 to the power -44.
struct Tolerance {
    double comparison = 0x1p-44;
    double standard = 0x1p-44;
};
extern Tolerance tolerance;

// ---- conversions -------------------------------------------------------------------
// a converted to type t: a copy when it has that type already, an empty array of type t
// when it has no atoms; null with "domain error" when some atom does not convert.
Array* convert_type(Array* a, uint32_t t);
// The same, but a itself when it has type t already.
Array* convert_or_fail(Array* a, uint32_t t);
// a as INT: a itself when it is INT, else converted (an empty array of any type too);
// "domain error" for an atom that is not an integer or for a non-numeric a.
Array* to_int(Array* a);
// The converted array, or a itself (no error) when it does not convert.
Array* convert_if_possible(Array* a, uint32_t t);
// A FLOAT array whose atoms all lie in the 32-bit range as INT (truncated); else a.
Array* demote_fitting_floats(Array* a);
// The first of BOOL, INT, FLOAT that a converts to, else a.
Array* demote_to_smallest(Array* a);
// The same with the standard tolerance 0: only exact values are demoted.
Array* demote_to_smallest_exact(Array* a);
bool nearly_real(const Complex& z);

// ---- tolerant primitives on doubles -------------------------------------------------
bool tolerant_equal(double a, double b);
bool tolerant_less(double a, double b);
bool tolerant_less_equal(double a, double b);
double tolerant_floor(double a);
double tolerant_ceiling(double a);
bool standard_equal(double a, double b);

// ---- the atomic-verb drivers --------------------------------------------------------
// A routine over a run of atom pairs: z[i] = x[i] op y[i] for i < n; with LEFT_FIXED the
// left operand is the single atom at x, with RIGHT_FIXED the right one is the atom at y.
// z may be x or y itself (insert and the scans work in place). It may signal an error and
// go on. It returns false only when it is an overflow-checked integer routine and some
// result does not fit: the run is then incomplete and the caller takes the fallback.
enum AtomStride : int { LOCKSTEP = 0, LEFT_FIXED = 1, RIGHT_FIXED = 2 };
using AtomRun = bool (*)(const void* x, const void* y, void* z, int64_t n, int stride);
// A monad's routine over a run: z[i] = f(y[i]) for i < n.
using MonadRun = void (*)(const void* y, void* z, int64_t n);

// Row of the atomic-verb table for a primitive id; 0 when the primitive is not atomic.
int atomic_row_of_id(uint8_t id);
// The dyad of the atomic primitive id: working type, conversion, agreement, post-processing.
// For = and ~: this uses their rows (numbers only); the verbs themselves call general_equal.
Array* atomic_dyad(Array* x, Array* y, uint8_t id);
// The same with explicit signed cell ranks (the rank conjunction's atomic path); = and ~:
// go to general_equal with those ranks.
Array* atomic_dyad_ranked(Array* x, Array* y, uint8_t id, int left_rank, int right_rank);
// x and y of one common type (empty arguments may have any type), paired atom by atom at
// cell ranks 0 with prefix agreement; the result has type result_type.
Array* agree_atomic(Array* x, Array* y, uint32_t result_type, AtomRun routine);
// The working type of a monad: the larger of y's type and minimum (minimum itself when y
// is empty, y's type unexamined); *y is replaced by its conversion. 0 after an error.
uint32_t monad_type(Array** y, uint32_t minimum);
// A new array of type result_type and y's shape, the routine applied over all of y.
Array* atomic_monad(Array* y, uint32_t result_type, MonadRun routine);

// The match verb (x -: y), with which = and ~: compare the contents of boxes. It belongs
// to a higher layer, which sets it at start-up.
extern DyadRoutine boxed_match;
// x = y (ID_EQUAL) or x ~: y (ID_NOT_EQUAL) for any two nouns, at the given signed cell ranks:
// characters and boxes compare too; incompatible types are simply unequal.
Array* general_equal(Array* x, Array* y, int left_rank, int right_rank, uint8_t id);

// ---- shared scalar routines ----------------------------------------------------------
int32_t integer_residue(int32_t x, int32_t y);
double float_residue(double x, double y);
double float_gcd(double x, double y);
bool complex_tolerant_equal(const Complex& x, const Complex& y);
double complex_magnitude(double a, double b);
Complex complex_multiply(const Complex& x, const Complex& y);
Complex complex_divide(const Complex& x, const Complex& y);
Complex complex_power(const Complex& x, const Complex& y);
Complex complex_exp(const Complex& z);
Complex complex_log(const Complex& z);
Complex complex_sqrt(const Complex& z);
Complex complex_signum(const Complex& z);
Complex complex_floor(const Complex& z);
Complex complex_ceiling(const Complex& z);
Complex complex_residue(const Complex& x, const Complex& y);
Complex complex_gcd(const Complex& x, const Complex& y);
Complex complex_lcm(const Complex& x, const Complex& y);
double guarded_exp(double x);
double factorial_real(double x);
double binomial_real(double x, double y);
double choose_exact(double k, double n);
double wrapped_sin(double x);
double wrapped_cos(double x);
double guarded_sinh(double x);
double guarded_cosh(double x);
// k o. y for one pair of complex atoms; a k that is not an integer from -12 to 12
// signals "domain error" and gives 0.
Complex circle_function(const Complex& k, const Complex& y);

}  // namespace zu
