// verbs/base.h: base (#.) and antibase (#:).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* base_two(Array* y, Array* self);
Array* base_value(Array* x, Array* y, Array* self);
Array* antibase_two(Array* y, Array* self);
Array* antibase(Array* x, Array* y, Array* self);

}  // namespace zu
