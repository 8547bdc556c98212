// operators/compose.h: helpers the composition, amend and power families share.
#pragma once
#include "core/array.h"

namespace zu {

// The three verbs of a gerund operand of } or ^: as a BOXED list of three: one item v is
// used as v v v, two items a b as b a b, three in order; each item is decoded by the
// gerund rules. rank error: g of rank above 1; length error: 0 or more than 3 items;
// domain error: g not boxed or an item that is not a verb.
Array* gerund_verbs(Array* g);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* bond(Array* x, Array* y, Array* self);
Array* atop(Array* x, Array* y, Array* self);
Array* at(Array* x, Array* y, Array* self);
Array* appose(Array* x, Array* y, Array* self);
Array* under(Array* x, Array* y, Array* self);
Array* adverse(Array* x, Array* y, Array* self);
Array* left_operand(Array* x, Array* y, Array* self);
Array* right_operand(Array* x, Array* y, Array* self);

}  // namespace zu
