// exec/lines.cpp: the current line source (see lines.h).
#include "exec/lines.h"

namespace zu {

LineSource* line_source;

}  // namespace zu
