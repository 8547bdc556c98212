// display/linear.h: the linear representation of any value (a sentence that rebuilds it)
// and the tree representation of verbs, adverbs and conjunctions (a drawn character table).
#pragma once
#include "core/array.h"

namespace zu {

// ---- linear representation (linear.cpp) ---------------------------------------------
// A CHAR list which, read as a sentence, gives v again: 2 3$1 2 3 4 5 6, 'abc', <1 2,
// +/ % #, (+/ % #)@:*: . Null only after an error (ws full, limit error).
Array* linear_rep(Array* v);
// The builder of display form 5 and 5!:5 (a row of representation_builders).
Array* linear_form(Array* v, Array* name);

// ---- tree representation (tree.cpp) ---------------------------------------------------
// A rank-2 CHAR table: each operator a node with its operands hanging off to the right,
// drawn with the display's box-drawing characters. limit error: a tree past the work
// limits (thousands of levels).
Array* tree_rep(Array* v);
// The builder of display form 4 and 5!:4 (a row of representation_builders).
Array* tree_form(Array* v, Array* name);

}  // namespace zu
