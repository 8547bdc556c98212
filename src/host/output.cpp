// host/output.cpp: the output path. Text goes to the session host (session mode) or to
// standard output, and to the session log when one is open; result lines are counted.
#include <cstdio>
#include <cstring>
#include "core/errors.h"
#include "host/host.h"

namespace zu {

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

// One line of a result: pieces of at most 3000 bytes for the session, then a line end.
// Stops as soon as an error is pending.
void write_counted(int64_t length, const char* bytes) {
    if (error_pending()) return;
    if (output_enabled) {
        if (session_mode && session_append) {
            for (int64_t at = 0; at < length && !error_pending(); at += 3000) {
                int64_t n = length - at < 3000 ? length - at : 3000;
                session_append(KIND_TEXT, n, bytes + at);
            }
        } else {
            write_bytes_out(length, bytes);
        }
    }
    if (session_log && !error_pending()) {
        std::fputc(0, session_log);
        to_log(length, bytes);
    }
    if (!error_pending()) write_char('\n');
}

void write_report(const char* text) {
    int64_t n = int64_t(std::strlen(text));
    to_output(KIND_TEXT, n, text);
    if (session_log) {
        std::fputc(0, session_log);
        to_log(n, text);
    }
}

}  // namespace zu
