// verbs/product.h: the matrix product x +/ . * y of numeric arrays, shared by the dot
// conjunction's fast path, base and the verbs that multiply matrices.
#pragma once
#include "core/array.h"

namespace zu {

// x +/ . * y: the sum over the last axis of x and the first axis of y of the products.
// Both are brought to their larger numeric type (an empty argument of any type counts as
// BOOL); a scalar beside a non-scalar becomes a list of the inner length. The result's
// shape is the shape of x without its last axis followed by the shape of y without its
// first. BOOL and INT arguments give INT when every sum fits in 32 bits, else FLOAT;
// FLOAT and COMPLEX keep their type. domain error: a non-numeric argument with atoms;
// length error: the inner lengths differ; limit error: a result over 32 bits of atoms.
Array* matrix_product(Array* x, Array* y);

}  // namespace zu
