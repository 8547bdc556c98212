// host/host.h: the output path, line acceptance and execution, the standard-input line
// loop and start-up.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/array.h"

namespace zu {

extern bool session_mode;
// Set by the session host before start-up: the interpreter runs the conversation with a
// Session Manager, so session mode is on whatever standard input is.
extern bool session_entry;
extern bool output_enabled;
extern FILE* session_log;
extern const char* prompt_text;
constexpr int INPUT_LIMIT = 842;
extern char input_buffer[INPUT_LIMIT + 1];
extern double start_time;

// Output kinds of the session host.
enum : int { KIND_TEXT = 1, KIND_PROMPT = 2 };

void write_text(const char* text);
void write_char(char c);
void write_prompt(const char* text);
void write_counted(int64_t length, const char* bytes);
void write_report(const char* text);
void write_bytes_out(int64_t length, const char* bytes);
void flush_standard_output();
// The session host's appender (set when session mode runs).
extern void (*session_append)(int kind, int64_t length, const char* bytes);
// When set, standard-input mode hands its output here instead of standard output (the
// transcript runner reads each line's output this way).
extern void (*output_capture)(int kind, int64_t length, const char* bytes);

Array* accept_line(bool echo, int64_t length, const char* bytes);
void execute_line(Array* line);
Array* read_input_line();
void run_session_line();
void line_loop();
// One line as the line loop runs it: accepted, executed, error cleared, temporaries popped.
void run_input_line(int64_t length, const char* bytes);
// Bytes in use that no name holds (the leak check compares it before and after a line).
int64_t unheld_bytes();
[[noreturn]] void end_interpreter();

// Start-up: arguments as a program's command line; false on failure.
bool initialise(int argc, char** argv);

}  // namespace zu
