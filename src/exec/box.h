// exec/box.h: the builders of box and open shared with other families: the halves of
// boxes with fill, the fill scalar of a type, type compatibility and the assembly of
// cell results that the rank drivers use.
#pragma once
#include "core/array.h"

namespace zu {

// Two types are compatible when they are equal, both numeric, or both boxed
// (BOXED and BOXFILL).
bool compatible_types(uint32_t a, uint32_t b);
// The BOXED array of y's shape holding the fill (first) half of each BOXFILL atom; a null
// fill half reads as the BOOL scalar 0, and a BOXED y has 0 as every fill.
Array* fills_of(Array* y);
// The BOXED array of y's shape holding the content (second) half of each BOXFILL atom;
// a BOXED y is returned as it is.
Array* contents_of(Array* y);
// The BOXED array of shape ($y),2 holding each atom's fill then its content; a scalar gives
// a 1-by-2 table.
Array* fill_pairs(Array* y);
// A scalar of y's type holding the fill atom of that type; "domain error" for non-nouns.
Array* fill_scalar(Array* y);
// The results of a rank driver, one per box of a BOXED array with the frame's shape,
// brought to a common rank, shape (padded with fill) and type: the open of the boxes.
Array* assemble_results(Array* results);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* box(Array* y, Array* self);
Array* open(Array* y, Array* self);

}  // namespace zu
