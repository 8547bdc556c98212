// host/help.cpp: finding a primitive's entry in the table that the build compiles in from
// the reference pages; a hundred-odd short spellings, so a plain scan is fast enough.
#include "host/help.h"

namespace zu {

std::string_view reference_entry(std::string_view spelling) {
    size_t first = spelling.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    spelling = spelling.substr(first, spelling.find_last_not_of(" \t") + 1 - first);
    for (int i = 0; i < reference_entry_count; ++i)
        if (spelling == reference_entries[i].spelling) return reference_entries[i].text;
    return {};
}

}  // namespace zu
