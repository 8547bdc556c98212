// kernel/render.h: the interpreter's output made fit for a notebook: its bytes as UTF-8
// (box frames drawn with Unicode line characters) and nouns as HTML tables.
#pragma once
#include <string>
#include <string_view>
#include "core/array.h"

namespace zu::kernel {

// The interpreter's bytes as UTF-8: the frame bytes of the boxed display (0xB0 to 0xDF,
// the line-drawing block of the OEM character set) become their Unicode characters;
// well-formed UTF-8 sequences of three or four bytes (text the user typed) are kept; any
// other byte above 0x7F becomes U+FFFD.
std::string unicode_text(std::string_view bytes);

// The HTML of a result: a table for a numeric or character table, nested tables for
// boxes; empty when the plain text shows it as well (scalars and lists), for verbs, and
// for results too large or too deeply boxed to draw. Leaves no error pending.
std::string html_of(Array* v);

// Bytes as base64 (for the PNG of a plot).
std::string base64(std::string_view bytes);

}  // namespace zu::kernel
