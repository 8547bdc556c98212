// host/host.h: line acceptance and execution, the standard-input line loop, scripts and
// start-up.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>
#include "core/array.h"
#include "display/output.h"

namespace zu {

// Set by the session host before start-up: the interpreter runs the conversation with a
// Session Manager, so session mode is on whatever standard input is.
extern bool session_entry;
// The longest line the session takes (its Session Manager sends lines of any length).
constexpr int64_t INPUT_LIMIT = int64_t(1) << 24;
// The command being run in the session, 0-terminated (it may be longer than a first
// buffer: the session host grows it).
extern char* input_buffer;
extern int64_t input_capacity;  // bytes input_buffer has room for, its 0 included
extern double start_time;



Array* accept_line(bool echo, int64_t length, const char* bytes);
void execute_line(Array* line);
Array* read_input_line();
void run_session_line();
// The line loop over the lines of a script (standard input when source is stdin). With a
// name, each failing line also writes "zu: NAME:LINE: message" to standard error, and a
// first line that begins with #! is skipped. The number of lines that failed.
int64_t run_lines(FILE* source, const char* name);
// One line as the line loop runs it: accepted, executed, error cleared, temporaries popped;
// false when it reported an error.
bool run_input_line(int64_t length, const char* bytes);
// Bytes in use that no name holds (the leak check compares it before and after a line).
int64_t unheld_bytes();
[[noreturn]] void end_interpreter();
// Ends the interpreter as end_interpreter does, with the exit status given.
[[noreturn]] void end_interpreter_with(int status);

// A session command (a line that begins with ")"): run, and true; false for a sentence.
bool run_session_command(std::string_view line);
// A lone help, exit or quit that names nothing gets a one-line hint, and true.
bool show_session_hint(std::string_view line);

// Sets the hooks through which the lower layers reach the higher ones (the core's report
// lines, the match that = compares boxes with, ...); the first thing a program does.
void connect_layers();
// The first line of the session's banner.
extern const char* const banner_text;
// Start-up: arguments as a program's command line; false on failure.
bool initialise(int argc, char** argv);
// Output for a terminal that shows UTF-8 (display_settings.utf8): on when the environment variable
// ZU_UTF8 is set and not "0", off when it is "0"; otherwise on when asked (--utf8) or when
// standard output is a terminal whose locale is UTF-8.
void choose_utf8_output(bool asked);
// Set by the zu command before start-up when it runs a script, a sentence of -e or standard
// input named by -: no banner and an empty prompt, whatever standard input is.
extern bool script_entry;
// The words after the script's name on the command line (12!:0) and the script's name as
// given (12!:1; empty for -e sentences, "-" for standard input).
extern int script_argument_count;
extern char** script_arguments;
extern const char* script_name;
// 12!:0 y: the script's arguments as a list of boxed strings.
Array* script_argument_list(Array* y, Array* self);
// 12!:1 y: the script's name as a string.
Array* script_name_text(Array* y, Array* self);
// 12!:2 y: ends the interpreter with the exit status y (an integer from 0 to 255).
Array* exit_with_status(Array* y, Array* self);

}  // namespace zu
