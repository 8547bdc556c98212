// verbs/raze.h: raze and link (;), execute and its fallback dyad (".), and the words of
// a text (;:).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* raze(Array* y, Array* self);
Array* link(Array* x, Array* y, Array* self);
Array* execute(Array* y, Array* self);
Array* execute_dyad(Array* x, Array* y, Array* self);
Array* word_list(Array* y, Array* self);

}  // namespace zu
