// operators/dot.h: the inner product (.), even and odd parts (.. .:), fit (!.), boolean functions
// (b.) and the derivative (D.).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* dot(Array* x, Array* y, Array* self);
Array* even(Array* x, Array* y, Array* self);
Array* odd(Array* x, Array* y, Array* self);
Array* fit(Array* x, Array* y, Array* self);
Array* boolean_adverb(Array* y, Array* self);
Array* derivative(Array* x, Array* y, Array* self);

}  // namespace zu
