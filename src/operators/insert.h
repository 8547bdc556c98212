// operators/insert.h: builders of the insert family that other families call: the
// identity function of a verb (what u/ gives on an argument with no items) and the
// closed forms of boolean inserts and scans.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// A verb that, applied to an array y with no items, gives what u/ y must give: an array
// shaped like an item of y holding u's identity element (or the special forms of , { C.
// %. and the inner products). Names are resolved first. domain error: u has none.
Array* identity_function(Array* u);

// The closed form of the boolean function b (the b. numbering) folded right to left over
// the n atoms (0 or 1) of a: the insert result. False when b has no closed form here.
bool boolean_insert_value(int b, const uint8_t* a, int64_t n, uint8_t* result);
// The prefix scan of the same: z[i] is the fold over a[0..i]. False as above.
bool boolean_prefix_scan(int b, const uint8_t* a, int64_t n, uint8_t* z);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* insert_adverb(Array* y, Array* self);
Array* prefix_adverb(Array* y, Array* self);
Array* oblique_adverb(Array* y, Array* self);
Array* suffix_adverb(Array* y, Array* self);

}  // namespace zu
