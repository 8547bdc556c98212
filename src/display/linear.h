// display/linear.h: the linear representation of any value (a sentence that rebuilds it)
// and the tree representation of verbs, adverbs and conjunctions (a drawn character table).
#pragma once
#include "core/array.h"

namespace zu {

// ---- linear representation (linear.cpp) ---------------------------------------------
// A CHAR list which, read as a sentence, gives v again: 2 3$1 2 3 4 5 6, 'abc', <1 2,
// +/ % #, (+/ % #)@:*: . Null only after an error (ws full, limit error).
Array* linear_rep(Array* v);
// True when the text must be put in parentheses to be used as one operand.
bool needs_parens(Array* text);
// "(" text ")".
Array* paren(Array* text);
// The text that gives a noun its shape when put before the text of its ravel: none for a
// scalar or a list of two or more atoms, "," ",:" ",." or the shape and "$" otherwise.
Array* shape_prefix(Array* y);
// The builder of display form 5 and 5!:5 (a row of representation_builders).
Array* linear_form(Array* v, Array* name);

// ---- tree representation (tree.cpp) ---------------------------------------------------
// A rank-2 CHAR table: each operator a node with its operands hanging off to the right,
// drawn with box_chars. limit error: a tree past the work limits (thousands of levels).
Array* tree_rep(Array* v);
// A node: a boxed list of blocks (rank-2 CHAR tables) as high as its first block, a block
// shorter than that standing for one with blank lines below.
Array* tree_node(Array* v);
// A one-block node: a text (a CHAR list of rank at most 1) or a noun's display.
Array* tree_leaf(Array* x);
// A boxed table of blocks (one row per child, one column per block, missing blocks empty)
// laid out as a boxed list of column blocks, the connector stitched onto the first.
Array* tree_layout(Array* table);
// The blocks with a label block in front, the label text on their middle line.
Array* tree_label(Array* text, Array* blocks);
// The blocks side by side, the junction characters fixed where they meet.
Array* tree_join(Array* blocks);
// The builder of display form 4 and 5!:4 (a row of representation_builders).
Array* tree_form(Array* v, Array* name);

}  // namespace zu
