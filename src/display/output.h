// display/output.h: the output path. Text goes to the session host (session mode), to a
// capture hook or to standard output, and to the session log when one is open.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/array.h"

namespace zu {

// Output kinds of the session host.
enum : int { KIND_TEXT = 1, KIND_PROMPT = 2 };

// Where output goes, and the first error it reported.
struct OutputState {
    bool session_mode = false;    // the session host takes the output through session_append
    bool enabled = true;          // off while a script that shows nothing runs
    FILE* session_log = nullptr;  // receives a copy of the session when open
    // The prompt written before a line is read: three blanks, none for piped input and scripts.
    const char* prompt = "   ";
    // The session host's appender (set when session mode runs).
    void (*session_append)(int kind, int64_t length, const char* bytes) = nullptr;
    // When set, standard-input mode hands its output here instead of standard output (the
    // transcript runner reads each line's output this way).
    void (*capture)(int kind, int64_t length, const char* bytes) = nullptr;
    // The first error reported since it was last cleared (0: none). A line has failed when
    // it reports an error, even one that an explicit definition cleared after its report.
    int reported_error = 0;
};
extern OutputState output_state;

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

}  // namespace zu
