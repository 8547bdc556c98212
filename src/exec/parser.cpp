// exec/parser.cpp: not built yet.
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

bool assignment_last;
Array* parse(Array*) { return signal_error(NONCE_ERROR); }
Array* hook(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* fork(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
