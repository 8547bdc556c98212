// host/help.h: the reference manual's entries, built into the interpreter so that help in
// the session and in a notebook works without the manual installed.
#pragma once
#include <string_view>

namespace zu {

// The reference entry (Markdown text) of the primitive spelled `spelling` ("+", "i.", "/"),
// or an empty view when there is none.
std::string_view reference_entry(std::string_view spelling);

}  // namespace zu
