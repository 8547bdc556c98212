// display/record.h: the record of a value, the text that state files and display form 3
// hold (read back by foreign/state.cpp).
#pragma once
#include <string>
#include <string_view>
#include "core/array.h"

namespace zu {

// Appends the record of v under name ("-" for none) to out; false after an error (limit
// error for boxes nested past the C++ stack).
bool put_record(std::string& out, std::string_view name, Array* v);
// The record of the value v under the name (a character list, the character "-" or null
// for none) as a character list: length, type code, name, rank, shape and data. A verb,
// adverb or conjunction is written as its atomic representation.
Array* write_record(Array* name, Array* v);
// Display form 3 and 5!:3: the record of v under its name (null: unnamed).
Array* record_form(Array* v, Array* name);

}  // namespace zu
