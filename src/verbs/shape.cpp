// verbs/shape.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* tally(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* copy(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* shape_of(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* reshape(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* ravel(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* append(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* ravel_items(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* stitch(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* itemize(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* laminate(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
