// atomic/circle.h: the circle functions (o.), the complex verbs j. and r., and the monads of +.
// and *.
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* real_imaginary(Array* y, Array* self);
Array* magnitude_angle(Array* y, Array* self);
Array* imaginary(Array* y, Array* self);
Array* complex_from(Array* x, Array* y, Array* self);
Array* pi_times(Array* y, Array* self);
Array* circle(Array* x, Array* y, Array* self);
Array* polar_unit(Array* y, Array* self);
Array* polar_from(Array* x, Array* y, Array* self);

}  // namespace zu
