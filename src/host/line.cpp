// host/line.cpp: accepting, executing and showing one input line; the standard-input
// line loop; running a script text as if typed. Every line pops what it made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "core/errors.h"
#include "atomic/atomic.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "exec/lines.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "foreign/data.h"
#include "host/host.h"
#include "words/words.h"

namespace zu {

static char first_buffer[1024];
char* input_buffer = first_buffer;
int64_t input_capacity = sizeof first_buffer;
static std::string line_text;  // the line being read in standard-input mode

[[noreturn]] void end_interpreter_with(int status) {
    if (output_state.session_log && output_state.session_log != stdout) std::fclose(output_state.session_log);
    output_state.session_log = nullptr;
    flush_standard_output();
    std::exit(status);
}

[[noreturn]] void end_interpreter() { end_interpreter_with(0); }

Array* accept_line(bool echo, int64_t length, const char* bytes) {
    break_count = 0;
    if (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
    if (length > 0 && uint8_t(bytes[length - 1]) == 0xFE) end_interpreter();
    if (length == 5 && std::memcmp(bytes, "o\bu\bt", 5) == 0) return signal_error(INPUT_INTERRUPT);
    Array* line = string_noun(length, bytes);
    if (!line) return nullptr;
    if (echo) {
        write_text(output_state.prompt);
        // The line may hold NUL bytes: write it as bytes, not as text.
        bool was = output_state.enabled;
        if (was) write_bytes_out(length, bytes);
        if (output_state.session_log) std::fwrite(bytes, 1, size_t(length), output_state.session_log);
        write_char('\n');
    } else if (output_state.session_log) {
        std::fwrite(bytes, 1, size_t(length), output_state.session_log);
        std::fputc('\n', output_state.session_log);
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
// their standard values. The line's temporaries go with its pop as after any error. Only
// the outermost line catches: a nested one passes the exception on.
static int top_line_depth;
static void execute_top_line(Array* line) {
    if (top_line_depth > 0) {
        execute_line(line);
        return;
    }
    int error = NO_ERROR;
    ++top_line_depth;
    try {
        execute_line(line);
    } catch (const std::bad_alloc&) {
        error = WS_FULL;
    } catch (...) {
        error = SYSTEM_ERROR;
    }
    --top_line_depth;
    if (error == NO_ERROR) return;
    report_errors = true;
    signal_error(error);
    tolerance.comparison = tolerance.standard;
    take_fill = empty;
    call_context = CallContext{};
}

// One line of the source, any length, with its line feed; false at the end of input. A
// line longer than memory allows is read to its end and dropped (line_refused is set):
// it fails with "ws full" and the next one is read.
static bool line_refused;
static bool read_source_line(FILE* source) {
    line_text.clear();
    line_refused = false;
    int c;
    while ((c = getc_unlocked(source)) != EOF) {
        if (!line_refused) {
            try {
                line_text.push_back(char(c));
            } catch (const std::bad_alloc&) {
                line_refused = true;
                std::string().swap(line_text);
            }
        }
        if (c == '\n') return true;
    }
    return !line_text.empty() || line_refused;
}

// The line without its line feed: accept_line then drops one carriage return, so lines
// written with CR LF ends run as they do with LF ends.
static int64_t line_length() {
    size_t n = line_text.size();
    return int64_t(n && line_text[n - 1] == '\n' ? n - 1 : n);
}

Array* read_input_line() {
    if (output_state.session_mode) return accept_line(false, int64_t(std::strlen(input_buffer)), input_buffer);
    if (!read_source_line(stdin)) return nullptr;
    if (line_refused) return signal_error(WS_FULL);
    return accept_line(false, line_length(), line_text.data());
}

// Bytes in use that a line may not keep: all but the symbol tables' holdings and the
// TempStack's own chunks.
int64_t unheld_bytes() {
    return memory_stats.in_use - temp_chunk_bytes - reachable_bytes(global_symbols);
}

void run_session_line() {
    std::string_view typed(input_buffer, std::strlen(input_buffer));
    if (run_session_command(typed) || show_session_hint(typed)) {
        write_prompt(output_state.prompt);
        return;
    }
    Mark m = temp_mark();
    Array* line = accept_line(false, int64_t(std::strlen(input_buffer)), input_buffer);
    if (!error_pending()) {
        memory_stats.high_water = memory_stats.in_use;
        execute_top_line(line);
    }
    clear_error();
    pop_to(m);
    release_unheld_maps();
    write_prompt(output_state.prompt);
}

bool run_input_line(int64_t length, const char* bytes) {
    Mark m = temp_mark();
    output_state.reported_error = 0;
    Array* line = accept_line(false, length, bytes);
    if (!error_pending()) {
        memory_stats.high_water = memory_stats.in_use;
        execute_top_line(line);
    }
    clear_error();
    pop_to(m);
    release_unheld_maps();
    return output_state.reported_error == 0;
}

// "zu: NAME:LINE: message" on standard error, after the line's output on standard output.
static void report_location(const char* name, int64_t line_number, int error) {
    int64_t length;
    const char* text = message_text(error, &length);
    flush_standard_output();
    std::fprintf(stderr, "zu: %s:%lld: %.*s\n", name, (long long)line_number, int(length), text);
    std::fflush(stderr);
}

// The source the loop reads and the number of its lines read so far.
namespace {
struct SourceFile {
    FILE* file;
    int64_t lines;
};
}  // namespace

// The lines of a definition typed after its first line: read as the loop reads its own.
static Array* next_source_line(void* state) {
    SourceFile* source = static_cast<SourceFile*>(state);
    if (!read_source_line(source->file)) return nullptr;
    ++source->lines;
    if (line_refused) return signal_error(WS_FULL);
    return accept_line(false, line_length(), line_text.data());
}

int64_t run_lines(FILE* file, const char* name) {
    SourceFile source{file, 0};
    LineSource lines{next_source_line, &source};
    LineSourceScope scope(&lines);
    bool leak_check = std::getenv("ZU_LEAK_CHECK") != nullptr;
    int64_t failed = 0;
    for (;;) {
        int64_t before = leak_check ? unheld_bytes() : 0;
        write_prompt(output_state.prompt);
        if (!read_source_line(file)) break;
        int64_t line_number = ++source.lines;
        if (name && line_number == 1 && line_text.compare(0, 2, "#!") == 0) continue;
        if (line_refused) {
            signal_error(WS_FULL);
            clear_error();
            ++failed;
            if (name) report_location(name, line_number, WS_FULL);
            continue;
        }
        if (!run_input_line(line_length(), line_text.data())) {
            ++failed;
            if (name) report_location(name, line_number, output_state.reported_error);
        }
        if (leak_check) {
            int64_t after = unheld_bytes();
            if (after != before) {
                std::fprintf(stderr, "leak: %lld bytes kept by line %lld: %s", (long long)(after - before),
                             (long long)line_number, line_text.c_str());
                if (line_text.empty() || line_text.back() != '\n') std::fputc('\n', stderr);
            }
        }
    }
    if (!output_state.session_mode && *output_state.prompt) write_text("\n");
    flush_standard_output();
    return failed;
}

}  // namespace zu
