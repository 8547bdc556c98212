// operators/inverse.h: the inverse of a verb (what &. and negative powers apply) and the
// fixing of a verb (its named references replaced by their current values).
#pragma once
#include "core/array.h"

namespace zu {

// The verb that inverts u's monad, built anew on every call: a primitive's inverse from
// the table, a rule for the verb's form (bonds, compositions, obverses, ranks, reflexes,
// scans), else the inverse of the linear map u stands for. domain error: u not a verb.
Array* inverse(Array* u);

// u with every named reference replaced by its current value (a reference to a name that
// is being expanded stays a reference). value error: a name without value; limit error:
// more than 255 names being expanded at once.
Array* fix_verb(Array* u);

// The verb a sentence of primitives and numbers gives (the phrases inverses and identity
// functions are written in); the caller's assignment flag is left as it was.
Array* verb_of_text(const char* text);

// True when u or any operand reachable from it is a named reference.
bool has_named_reference(Array* u);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* obverse(Array* x, Array* y, Array* self);
Array* fix_adverb(Array* y, Array* self);

}  // namespace zu
