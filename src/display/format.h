// display/format.h: the default format at a given number of significant digits, for the
// fit of ": and for writers that need more digits than the display shows.
#pragma once
#include "core/array.h"

namespace zu {

// The default format of y with digits (1 to 20) significant digits for FLOAT and COMPLEX
// atoms; the print precision is 6 again afterwards.
Array* format_at_precision(Array* y, int digits);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* format_verb(Array* y, Array* self);
Array* format_dyad(Array* x, Array* y, Array* self);

}  // namespace zu
