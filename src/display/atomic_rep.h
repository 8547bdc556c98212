// display/atomic_rep.h: the atomic representation of any value, a regular nested noun from
// which the entity is rebuilt exactly, and its decoder (what gerunds are made of).
#pragma once
#include "core/array.h"

namespace zu {

// A noun n gives ('0';n); a primitive its spelling (a CHAR list); anything else the boxed
// pair (spelling of the id or the train's digit ; one box per part holding its atomic_rep).
Array* atomic_rep(Array* v);
// The entity an atomic representation stands for, or null after an error: rank error (r or
// a tail of rank above 1), length error (a boxed r of other than two atoms, a wrong number of
// parts), domain error (a head that is not text, a part of the wrong kind, an unknown digit),
// spelling error (a head that names no primitive).
Array* from_atomic_rep(Array* r);
// As from_atomic_rep, but the entity must be a noun or a verb (an operand); domain error else.
Array* operand_from_atomic_rep(Array* r);
// The train of adverbs and conjunctions a b (c null) or a b c, as the parser makes it.
// domain error: a combination the parser does not make a train of.
Array* modifier_train(Array* a, Array* b, Array* c);
// The atomic representation enclosed once more (a boxed scalar), as display form 1 and 5!:1
// give it.
Array* atomic_form(Array* v);

}  // namespace zu
