// exec/parser.h: the parser, which reduces the token queue of a sentence to its value,
// the application of a verb in a sentence, and the trains it makes.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// Value of a sentence given as a token queue: mark, tokens, four marks. The mark when empty.
Array* parse(Array* queue);
// The parser from part way: entries (bottom first) already on its stack, word next moved on
// next. The four starting marks when entries is null.
Array* parse_from(Array* queue, int64_t next, Array* const* entries, int64_t count);
extern bool assignment_last;
// x verb y (a monad when x is null) as a sentence applies it: the verb is the
// self-reference while it runs, unless it is $: itself.
Array* apply_in_sentence(Array* x, Array* y, Array* verb);
Array* hook(Array* f, Array* g);
// The positions of the ones of a BOOL list, which the parser makes for m # i. n: selection
// builds them, above this layer, and sets this at start-up.
extern Array* (*positions_of_ones_hook)(Array* m);
Array* fork(Array* f, Array* g, Array* h);

}  // namespace zu
