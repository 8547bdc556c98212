// host/output.cpp: the output path. Text goes to the session host (session mode) or to
// standard output, and to the session log when one is open; result lines are counted.
#include <cstdio>
#include <cstring>
#include "core/errors.h"
#include "core/memory.h"
#include "host/host.h"

namespace zu {

int reported_error;

bool session_mode;
bool output_enabled = true;
FILE* session_log;
void (*session_append)(int kind, int64_t length, const char* bytes);
void (*output_capture)(int kind, int64_t length, const char* bytes);

void write_bytes_out(int64_t length, const char* bytes) {
    if (length <= 0) return;
    if (output_capture) output_capture(KIND_TEXT, length, bytes);
    else std::fwrite(bytes, 1, size_t(length), stdout);
}

void flush_standard_output() { std::fflush(stdout); }

static void to_output(int kind, int64_t length, const char* bytes) {
    if (!output_enabled) return;
    if (session_mode && session_append) {
        session_append(kind, length, bytes);
    } else {
        if (output_capture) {
            output_capture(kind, length, bytes);
            return;
        }
        write_bytes_out(length, bytes);
        if (kind == KIND_PROMPT) flush_standard_output();
    }
}

static void to_log(int64_t length, const char* bytes) {
    if (session_log && length > 0) std::fwrite(bytes, 1, size_t(length), session_log);
}

void write_text(const char* text) {
    int64_t n = int64_t(std::strlen(text));
    to_output(KIND_TEXT, n, text);
    to_log(n, text);
}

void write_char(char c) {
    to_output(KIND_TEXT, 1, &c);
    to_log(1, &c);
}

void write_prompt(const char* text) {
    int64_t n = int64_t(std::strlen(text));
    to_output(KIND_PROMPT, n, text);
    to_log(n, text);
}

// A break asked for while output is written ends the output with "break": the session's
// queue is read (output writes allocate nothing, so the allocator's poll never runs).
static bool break_requested() {
    if (message_drain) message_drain();
    if (!break_count) return false;
    break_count = 0;
    write_char('\n');  // the message on a line of its own, after the part of the line written
    signal_error(BREAK);
    return true;
}

// One line of a result: pieces of at most 3000 bytes for the session (and as many for
// standard output, so that a break stops a long line), then a line end. Stops as soon as
// an error is pending.
void write_counted(int64_t length, const char* bytes) {
    if (error_pending()) return;
    if (output_enabled) {
        for (int64_t at = 0; at < length && !error_pending(); at += 3000) {
            int64_t n = length - at < 3000 ? length - at : 3000;
            if (session_mode && session_append) session_append(KIND_TEXT, n, bytes + at);
            else write_bytes_out(n, bytes + at);
            if (break_requested()) return;
        }
    }
    if (session_log && !error_pending()) {
        std::fputc(0, session_log);
        to_log(length, bytes);
    }
    if (!error_pending()) write_char('\n');
}

void write_report(const char* text) {
    if (!reported_error) reported_error = error_pending() ? int(pending_error) : int(SYSTEM_ERROR);
    int64_t n = int64_t(std::strlen(text));
    to_output(KIND_TEXT, n, text);
    if (session_log) {
        std::fputc(0, session_log);
        to_log(n, text);
    }
}

}  // namespace zu
