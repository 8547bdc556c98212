// host/help.h: the reference manual's entries, built into the interpreter so that help in
// the session and in a notebook works without the manual installed.
#pragma once
#include <string_view>

namespace zu {

// The reference entry (Markdown text) of the primitive spelled `spelling` ("+", "i.", "/"),
// or an empty view when there is none. Blanks around the spelling are ignored.
std::string_view reference_entry(std::string_view spelling);

// One spelling and its entry. The table is made at build time from the reference pages
// (docs/reference/*.md) by tools/make_help; an entry that covers several spellings appears
// once for each of them.
struct ReferenceEntry {
    const char* spelling;
    const char* text;
};
extern const ReferenceEntry reference_entries[];
extern const int reference_entry_count;

}  // namespace zu
