// operators/power.h: the power conjunction ^:.
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* power_conjunction(Array* x, Array* y, Array* self);

}  // namespace zu
