// atomic/arith.h: the arithmetic verbs + - * % | <. >. ^ ! %: ^. and the monads of <: >: +: *: -:.
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* factorial(Array* y, Array* self);
Array* binomial(Array* x, Array* y, Array* self);
Array* reciprocal(Array* y, Array* self);
Array* divide(Array* x, Array* y, Array* self);
Array* signum(Array* y, Array* self);
Array* times(Array* x, Array* y, Array* self);
Array* conjugate(Array* y, Array* self);
Array* plus(Array* x, Array* y, Array* self);
Array* negate(Array* y, Array* self);
Array* minus(Array* x, Array* y, Array* self);
Array* exponential(Array* y, Array* self);
Array* power(Array* x, Array* y, Array* self);
Array* magnitude(Array* y, Array* self);
Array* residue(Array* x, Array* y, Array* self);
Array* floor_verb(Array* y, Array* self);
Array* ceiling_verb(Array* y, Array* self);
Array* decrement(Array* y, Array* self);
Array* increment(Array* y, Array* self);
Array* double_value(Array* y, Array* self);
Array* square(Array* y, Array* self);
Array* halve(Array* y, Array* self);
Array* square_root(Array* y, Array* self);
Array* root(Array* x, Array* y, Array* self);
Array* natural_log(Array* y, Array* self);
Array* logarithm(Array* x, Array* y, Array* self);

}  // namespace zu
