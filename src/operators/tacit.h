// operators/tacit.h: tacit translation of one-line explicit bodies, what m : n gives for
// the right operands 11 and 20 (a verb) and 12, 21 and 22 (an adverb or a conjunction).
#pragma once
#include "core/array.h"

namespace zu {

// m : request for request 11, 12, 20, 21 or 22: the translated verb, adverb or
// conjunction, or the explicit definition of the same text when the sentence holds
// something the translation cannot express. domain error: m not CHAR (or another request);
// rank error: m of rank above 1; the word-formation error of m; syntax error: a sentence
// whose value is not a noun (verbs) or not a noun or verb (operators); the error of any
// part computed at once.
Array* tacit_definition(Array* m, int request);

// Requests 11 and 20.
Array* translate_verb(Array* text);
// Requests 21 (conjunction false), 22 (conjunction true) and 12 (a conjunction when the
// words of the text include y.).
Array* translate_operator(bool conjunction, Array* text);

// The operator expressions of the translation, for the tests. The operand markers are [.
// and ]. (a conjunction's left and right operands, the primitives) and the adverb
// operand_marker() gives (the operand of an adverb: shown as [:, applied it gives its
// operand itself).
Array* operand_marker();
// t followed by the adverb a (or, in adverb translations, the conjunction a), simplified.
Array* combine(Array* t, Array* a);
// The expressions l and r joined by the conjunction c.
Array* combine3(Array* l, Array* c, Array* r, bool conjunction_request);

}  // namespace zu
