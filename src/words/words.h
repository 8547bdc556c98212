// words/words.h: cutting a line into words, spelling primitives, numeric constants.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// INT list: count (negated when the line ends in a comment), then (start, length) pairs.
// Null with "open quote" when the line ends inside a string.
Array* form_words(Array* line);
// Token queue: mark, the tokens in line order (comment excluded), four marks.
Array* tokenize(Array* words, Array* line);
// Id of a word, 0 when it cannot be spelled.
int spell(int64_t length, const char* bytes);
// Text of a primitive or construct id.
Array* spelling_of(uint8_t id);
bool valid_name(int64_t length, const char* bytes);
// The noun of one number word (a blank-separated list of numbers); null after
// "ill-formed number".
Array* number_constant(int64_t length, const char* bytes);

}  // namespace zu
