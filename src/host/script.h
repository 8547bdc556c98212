// host/script.h: scripts run as if typed (the services 0!:2 to 0!:5, the profile and
// )load), each line echoed after the prompt with its result, optionally with a log.
#pragma once
#include "core/array.h"

namespace zu {

// Runs the lines of the character list text as if typed: each echoed after the prompt,
// executed and its result shown, with output_state.enabled set to show for the run; an error
// in a line ends only that line. log (null for none) names a file that receives a copy
// of the session while the script runs. Result empty, or null when the arguments fail.
Array* run_script(Array* log, Array* text, bool show);
// Set by a request to end the running script; cleared when a script run starts.
extern bool script_stop;

// ---- the services -----------------------------------------------------------------
Array* script_shown(Array* y, Array* self);              // 0!:2
Array* script_shown_log(Array* x, Array* y, Array* self);
Array* script_quiet(Array* y, Array* self);              // 0!:3
Array* script_quiet_log(Array* x, Array* y, Array* self);
Array* text_shown(Array* y, Array* self);                // 0!:4
Array* text_shown_log(Array* x, Array* y, Array* self);
Array* text_quiet(Array* y, Array* self);                // 0!:5
Array* text_quiet_log(Array* x, Array* y, Array* self);

}  // namespace zu
