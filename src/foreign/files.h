// foreign/files.h: the file and script services (families 0 and 1 of the foreign
// conjunction) and the file routines that the state files share with them.
// Files are byte streams: a file's content is a character list, byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/array.h"

namespace zu {

// Opens the file named by a file name argument (a boxed scalar holding a non-empty
// character list) in a mode of fopen; null after "domain error", "rank error",
// "length error" or "interface error" (the file cannot be opened so, or is a directory).
FILE* open_file(Array* name, const char* mode);
// The same for the name's text itself (the content of the box).
FILE* open_named(Array* text, const char* mode);
// Closes a file; false (after "interface error") when buffered writes failed.
bool close_file(FILE* file);
// Bytes of the file from position (negative: where the file stands), at most length of
// them: a character list, shorter at the end of the file; "interface error" on a read error.
Array* read_bytes(FILE* file, int64_t position, int64_t length);
// Writes all of the character list text at position (negative: where the file stands);
// empty, or null after "interface error".
Array* write_bytes(FILE* file, int64_t position, Array* text);

// Runs the lines of the character list text as if typed: each echoed after the prompt,
// executed and its result shown, with output_enabled set to show for the run; an error
// in a line ends only that line. log (null for none) names a file that receives a copy
// of the session while the script runs. Result empty, or null when the arguments fail.
Array* run_script(Array* log, Array* text, bool show);
// Set by a request to end the running script; cleared when a script run starts.
extern bool script_stop;

// ---- the services -----------------------------------------------------------------
Array* read_file(Array* y, Array* self);                 // 1!:1
Array* write_file(Array* x, Array* y, Array* self);      // 1!:2
Array* append_file(Array* x, Array* y, Array* self);     // 1!:3
Array* file_size(Array* y, Array* self);                 // 1!:4
Array* read_part(Array* y, Array* self);                 // 1!:11
Array* write_part(Array* x, Array* y, Array* self);      // 1!:12
Array* erase_file(Array* y, Array* self);                // 1!:55
Array* script_shown(Array* y, Array* self);              // 0!:2
Array* script_shown_log(Array* x, Array* y, Array* self);
Array* script_quiet(Array* y, Array* self);              // 0!:3
Array* script_quiet_log(Array* x, Array* y, Array* self);
Array* text_shown(Array* y, Array* self);                // 0!:4
Array* text_shown_log(Array* x, Array* y, Array* self);
Array* text_quiet(Array* y, Array* self);                // 0!:5
Array* text_quiet_log(Array* x, Array* y, Array* self);

}  // namespace zu
