// host/help.cpp: the reference entries of the primitives. Until the manual's entries are
// compiled in, there are none.
#include "host/help.h"

namespace zu {

std::string_view reference_entry(std::string_view spelling) { return {}; }

}  // namespace zu
