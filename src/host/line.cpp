// host/line.cpp: accepting, executing and showing one input line; the standard-input
// line loop; running a script text as if typed. Every line pops what it made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"
#include "atomic/atomic.h"
#include "exec/names.h"
#include "exec/primitives.h"
#include "host/host.h"
#include "words/words.h"

namespace zu {

const char* prompt_text = "   ";
char input_buffer[INPUT_LIMIT + 1];
static std::string line_text;  // the line being read in standard-input mode
extern int64_t temp_chunk_bytes;

[[noreturn]] void end_interpreter() {
    if (session_log && session_log != stdout) std::fclose(session_log);
    session_log = nullptr;
    flush_standard_output();
    std::exit(0);
}

Array* accept_line(bool echo, int64_t length, const char* bytes) {
    break_count = 0;
    if (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
    if (length > 0 && uint8_t(bytes[length - 1]) == 0xFE) end_interpreter();
    if (length == 5 && std::memcmp(bytes, "o\bu\bt", 5) == 0) return signal_error(INPUT_INTERRUPT);
    Array* line = string_noun(length, bytes);
    if (!line) return nullptr;
    if (echo) {
        write_text(prompt_text);
        // The line may hold NUL bytes: write it as bytes, not as text.
        bool was = output_enabled;
        if (was) {
            if (session_mode && session_append) session_append(KIND_TEXT, length, bytes);
            else write_bytes_out(length, bytes);
        }
        if (session_log) std::fwrite(bytes, 1, size_t(length), session_log);
        write_char('\n');
    } else if (session_log) {
        std::fwrite(bytes, 1, size_t(length), session_log);
        std::fputc('\n', session_log);
    }
    return line;
}

void execute_line(Array* line) {
    if (!line) return;
    Array* words = form_words(line);
    Array* queue = tokenize(words, line);
    Array* value = parse(queue);
    if (value && !assignment_last) display_result(value);
}

// The backstop for a C++ exception that a standard container or stream let out (no routine
// of the interpreter throws): the line fails with "ws full" when memory was refused, with
// "system error" otherwise, and the settings a call changes for its duration go back to
// their standard values. The line's temporaries go with its pop as after any error.
static void execute_top_line(Array* line) {
    int error = NO_ERROR;
    try {
        execute_line(line);
    } catch (const std::bad_alloc&) {
        error = WS_FULL;
    } catch (...) {
        error = SYSTEM_ERROR;
    }
    if (error == NO_ERROR) return;
    report_errors = true;
    signal_error(error);
    comparison_tolerance = standard_tolerance;
    take_fill = empty;
    local_symbols = nullptr;
    self_reference = nullptr;
    running_calls = nullptr;
    call_depth = 0;
}

// One line of standard input, any length; false at the end of input.
// A line longer than memory allows is read to its end and dropped: it fails with "ws full"
// and the next one is read.
static bool line_refused;
static bool read_standard_line() {
    line_refused = false;
    line_text.clear();
    int c;
    bool refused = false;
    while ((c = std::getchar()) != EOF) {
        if (!refused) {
            try {
                line_text.push_back(char(c));
            } catch (const std::bad_alloc&) {
                refused = true;
                std::string().swap(line_text);
            }
        }
        if (c == '\n') break;
    }
    if (refused) line_refused = true;
    return c != EOF || !line_text.empty() || refused;
}

Array* read_input_line() {
    if (session_mode) return accept_line(false, int64_t(std::strlen(input_buffer)), input_buffer);
    if (!read_standard_line()) return nullptr;
    if (line_refused) return signal_error(WS_FULL);
    return accept_line(false, int64_t(line_text.size()), line_text.data());
}

// Bytes in use that a line may not keep: all but the symbol tables' holdings and the
// TempStack's own chunks.
int64_t unheld_bytes() {
    return memory_stats.in_use - temp_chunk_bytes - reachable_bytes(global_symbols);
}

void run_session_line() {
    Mark m = temp_mark();
    Array* line = accept_line(false, int64_t(std::strlen(input_buffer)), input_buffer);
    if (!error_pending()) {
        memory_stats.high_water = memory_stats.in_use;
        execute_top_line(line);
    }
    clear_error();
    pop_to(m);
    write_prompt(prompt_text);
}

void run_input_line(int64_t length, const char* bytes) {
    Mark m = temp_mark();
    Array* line = accept_line(false, length, bytes);
    if (!error_pending()) {
        memory_stats.high_water = memory_stats.in_use;
        execute_top_line(line);
    }
    clear_error();
    pop_to(m);
}

void line_loop() {
    bool leak_check = std::getenv("ZU_LEAK_CHECK") != nullptr;
    int64_t line_number = 0;
    for (;;) {
        int64_t before = leak_check ? unheld_bytes() : 0;
        write_prompt(prompt_text);
        if (!read_standard_line()) break;
        ++line_number;
        if (line_refused) {
            signal_error(WS_FULL);
            clear_error();
            continue;
        }
        run_input_line(int64_t(line_text.size()), line_text.data());
        if (leak_check) {
            int64_t after = unheld_bytes();
            if (after != before) {
                std::fprintf(stderr, "leak: %lld bytes kept by line %lld: %s", (long long)(after - before),
                             (long long)line_number, line_text.c_str());
                if (line_text.empty() || line_text.back() != '\n') std::fputc('\n', stderr);
            }
        }
    }
    if (!session_mode && *prompt_text) write_text("\n");
    flush_standard_output();
}

}  // namespace zu
