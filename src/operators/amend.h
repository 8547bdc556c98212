// operators/amend.h: amend and merge (}), and the adverb ~ (reflex, passive, evoke).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* amend_adverb(Array* y, Array* self);
Array* reflex_adverb(Array* y, Array* self);

}  // namespace zu
