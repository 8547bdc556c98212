// operators/cut.h: the fret cut other families build on (key applies u;.1).
#pragma once
#include "core/array.h"

namespace zu {

// x u;.n y for n = 1, -1, 2, -2 (3 and -3 act as 2 and -2): u's monad on each run of items
// of y delimited by the BOOL-convertible list x, the results opened into one array.
// length error: x and y differ in items; domain error: x is not boolean.
Array* cut_by_frets(Array* x, Array* y, Array* u, int n);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* cut(Array* x, Array* y, Array* self);

}  // namespace zu
