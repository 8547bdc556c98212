// host/primitives.h: the table of every primitive. It names the routines of every family,
// so it lives above them all; start-up points primitive_rows at it.
#pragma once
#include "core/function.h"

namespace zu {

extern const PrimitiveRow primitive_table[PRIMITIVE_ROW_COUNT];

}  // namespace zu
