// display/linear.h: the linear representation of any value (a sentence that rebuilds it)
// and the tree representation of verbs, adverbs and conjunctions (a drawn character table).
#pragma once
#include "core/array.h"

namespace zu {

// ---- linear representation (linear.cpp) ---------------------------------------------
// A CHAR list which, read as a sentence, gives v again: 2 3$1 2 3 4 5 6, 'abc', <1 2,
// +/ % #, (+/ % #)@:*: . Null only after an error (ws full, limit error).
Array* linear_rep(Array* v);
// The builder of display form 5 and 5!:5, and its installation in representation_builders.
Array* linear_form(Array* v, Array* name);
void install_linear_rep();

// ---- tree representation (tree.cpp) ---------------------------------------------------
// A rank-2 CHAR table: each operator a node with its operands hanging off to the right,
// drawn with box_chars. limit error: a tree past the work limits (thousands of levels).
Array* tree_rep(Array* v);
// The builder of display form 4 and 5!:4, and its installation in representation_builders.
Array* tree_form(Array* v, Array* name);
void install_tree_rep();

// Installs both builders (forms 4 and 5); called once at start-up. A static initialiser of
// linear.cpp does the same whenever that file is linked in, and calling it again is harmless.
void install_linear_and_tree_reps();

}  // namespace zu
