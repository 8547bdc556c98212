// verbs/search.h: the search builders other families call: whole-value match as a truth
// value and the self-search that classifies the items of an array (key, nub and the like).
// x i. y itself is index_of (below), callable with a null self.
#pragma once
#include "core/array.h"

namespace zu {

// x -: y as a truth value: same shape and, item by item, equal values (tolerantly for
// FLOAT, COMPLEX and the contents of boxes). Allocates nothing and never fails.
bool is_match(Array* x, Array* y);

// y i. y: for each item of y the index of the first item equal to it, an INT list of #y
// atoms (a scalar y counts as one item). Null only after an error.
Array* self_index(Array* y);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* self_classify(Array* y, Array* self);
Array* nub(Array* y, Array* self);
Array* nub_sieve(Array* y, Array* self);
Array* less(Array* x, Array* y, Array* self);
Array* match(Array* x, Array* y, Array* self);
Array* raze_in(Array* y, Array* self);
Array* member(Array* x, Array* y, Array* self);
Array* find(Array* x, Array* y, Array* self);
Array* integers(Array* y, Array* self);
Array* index_of(Array* x, Array* y, Array* self);

}  // namespace zu
