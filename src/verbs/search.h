// verbs/search.h: the search builders other families call: whole-value match as a truth
// value and the self-search that classifies the items of an array (key, nub and the like).
// x i. y itself is index_of (exec/primitives.h), callable with a null self.
#pragma once
#include "core/array.h"

namespace zu {

// x -: y as a truth value: same shape and, item by item, equal values (tolerantly for
// FLOAT, COMPLEX and the contents of boxes). Allocates nothing and never fails.
bool is_match(Array* x, Array* y);

// y i. y: for each item of y the index of the first item equal to it, an INT list of #y
// atoms (a scalar y counts as one item). Null only after an error.
Array* self_index(Array* y);

}  // namespace zu
