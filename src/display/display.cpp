// display/display.cpp: not built yet.
#include "core/errors.h"
#include "display/display.h"

namespace zu {

int print_precision = 6;
Array* display_forms;
unsigned char box_chars[11];
Array* format_default(Array*) { return signal_error(NONCE_ERROR); }
bool print_table(Array*) { return false; }
Array* to_table(Array*) { return signal_error(NONCE_ERROR); }
Array* display_result(Array* v) { return v; }
Array* format_boxed(Array*) { return signal_error(NONCE_ERROR); }
void set_print_precision(int digits) { print_precision = digits; }

}  // namespace zu
