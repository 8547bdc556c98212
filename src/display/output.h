// display/output.h: the output path. Text goes to the session host (session mode), to a
// capture hook or to standard output, and to the session log when one is open.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/array.h"

namespace zu {

extern bool session_mode;
extern bool output_enabled;
extern FILE* session_log;
// The prompt written before a line is read: three blanks, none for piped input and scripts.
extern const char* prompt_text;

// Output kinds of the session host.
enum : int { KIND_TEXT = 1, KIND_PROMPT = 2 };

void write_text(const char* text);
void write_char(char c);
void write_prompt(const char* text);
void write_counted(int64_t length, const char* bytes);
// As write_counted, for a line already made for a UTF-8 terminal (the log gets it as it is).
void write_terminal_counted(int64_t length, const char* bytes);
void write_report(const char* text);
void write_bytes_out(int64_t length, const char* bytes);
// Sends the core's report lines (error messages and their details) through write_report;
// start-up does it before anything else.
void connect_reports();
void flush_standard_output();
// The session host's appender (set when session mode runs).
extern void (*session_append)(int kind, int64_t length, const char* bytes);
// When set, standard-input mode hands its output here instead of standard output (the
// transcript runner reads each line's output this way).
extern void (*output_capture)(int kind, int64_t length, const char* bytes);

// The first error reported since it was last cleared (0: none). A line has failed when it
// reports an error, even one that an explicit definition cleared after its report.
extern int reported_error;

}  // namespace zu
