// atomic/compare.h: comparison < <: > >: = ~:, minimum and maximum, and the logical verbs -. +. *.
// (or, and, gcd, lcm, nor, nand).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* less_than(Array* x, Array* y, Array* self);
Array* equal(Array* x, Array* y, Array* self);
Array* greater_than(Array* x, Array* y, Array* self);
Array* minimum(Array* x, Array* y, Array* self);
Array* less_equal(Array* x, Array* y, Array* self);
Array* maximum(Array* x, Array* y, Array* self);
Array* greater_equal(Array* x, Array* y, Array* self);
Array* gcd(Array* x, Array* y, Array* self);
Array* nor(Array* x, Array* y, Array* self);
Array* lcm(Array* x, Array* y, Array* self);
Array* nand(Array* x, Array* y, Array* self);
Array* not_verb(Array* y, Array* self);
Array* not_equal(Array* x, Array* y, Array* self);

}  // namespace zu
