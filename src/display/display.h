// display/display.h: the default format of nouns, printing character tables, showing
// results, and the display settings.
#pragma once
#include "core/array.h"

namespace zu {

extern int print_precision;       // significant digits of FLOAT and COMPLEX atoms
extern Array* display_forms;      // representation codes used to show verbs
extern unsigned char box_chars[11];

// Any noun as a CHAR array whose last axis is a line of text; null for other types.
Array* format_default(Array* y);
// Writes a CHAR array one row per line, empty lines between planes; false on failure.
bool print_table(Array* t);
// The rank-2 CHAR table that print_table would write.
Array* to_table(Array* t);
// Shows one result; returns it, or null on failure.
Array* display_result(Array* v);
// The boxed display of a BOXED array as a CHAR table.
Array* format_boxed(Array* y);
void set_print_precision(int digits);

}  // namespace zu
