// atomic/atomic.h: numeric type order and conversions, the comparison tolerance and the
// tolerant comparisons, the atomic-verb table and its drivers.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

extern double comparison_tolerance;
extern double standard_tolerance;

// a converted to type t (a itself when it has that type already); null with
// "domain error" when some atom does not convert.
Array* convert_type(Array* a, uint32_t t);
Array* convert_or_fail(Array* a, uint32_t t);
// The converted array, or null without an error when it does not convert.
Array* convert_if_possible(Array* a, uint32_t t);
Array* demote_fitting_floats(Array* a);
Array* demote_to_smallest(Array* a);
Array* demote_to_smallest_exact(Array* a);
bool nearly_real(const Complex& z);

bool tolerant_equal(double a, double b);
bool tolerant_less(double a, double b);
bool tolerant_less_equal(double a, double b);
double tolerant_floor(double a);
double tolerant_ceiling(double a);
bool standard_equal(double a, double b);

}  // namespace zu

namespace zu {

// Row of the atomic-verb table for a primitive id; 0 when the primitive is not atomic.
int atomic_row_of_id(uint8_t id);
// The dyad of the atomic primitive id: working type, conversion, agreement, post-processing.
Array* atomic_dyad(Array* x, Array* y, uint8_t id);
// The same with explicit signed cell ranks (the rank conjunction's atomic path).
Array* atomic_dyad_ranked(Array* x, Array* y, uint8_t id, int left_rank, int right_rank);

}  // namespace zu
