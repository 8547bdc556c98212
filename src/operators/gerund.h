// operators/gerund.h: gerunds: tie (`), evoke-gerund (`:) and agenda (@.).
#pragma once
#include "core/array.h"

namespace zu {

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* tie(Array* x, Array* y, Array* self);
Array* agenda(Array* x, Array* y, Array* self);
Array* evoke_gerund(Array* x, Array* y, Array* self);

}  // namespace zu
