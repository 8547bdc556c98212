// display/format.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* format_verb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* format_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
