// verbs/matrix.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* matrix_inverse(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* matrix_divide(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
