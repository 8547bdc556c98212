// atomic/circle.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* real_imaginary(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* magnitude_angle(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* imaginary(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* complex_from(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* pi_times(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* circle(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* polar_unit(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* polar_from(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
