// operators/lines.h: definitions whose body lines follow the sentence in its source.
#pragma once
#include "core/array.h"

namespace zu {

// m : 0 for a number m: the lines after the running one, up to a line ")", as a noun (0),
// adverb (1), conjunction (2), verb (3, a line ":" between monad and dyad) or dyad (4).
// rank error: m not a scalar; domain error: another m, or no source of lines; syntax
// error: the source ends first. A line that does not cut into words is reported with its
// number in its body, and nothing is made.
Array* definition_from_lines(Array* m);

}  // namespace zu
