// verbs/random.h: roll and deal (?), the constant verbs _: and 0: to 9:, and the identity verbs
// [ and ].
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// The generator state of roll and deal, which 9!:0 reads and 9!:1 sets.
extern int32_t random_seed;

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* roll(Array* y, Array* self);
Array* deal(Array* x, Array* y, Array* self);
Array* same_monad(Array* y, Array* self);
Array* left(Array* x, Array* y, Array* self);
Array* right(Array* x, Array* y, Array* self);
Array* constant_monad(Array* y, Array* self);
Array* constant_dyad(Array* x, Array* y, Array* self);

}  // namespace zu
