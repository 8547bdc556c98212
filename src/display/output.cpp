// display/output.cpp: the output path. Text goes to the session host (session mode) or to
// standard output, and to the session log when one is open; result lines are counted.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/output.h"

namespace zu {

OutputState output_state;

// ---- repeated report lines in the session ---------------------------------------------
// An error deep in a recursion reports one line per level, most of them alike. After an
// error's message, until the prompt, the session shows a report line that repeats the one
// before it only as a count: "[previous line repeated N more times]".
namespace {
struct ReportFilter {
    bool active;        // an error has been reported since the last prompt
    std::string line;   // the line being written
    std::string last;   // the last report line shown
    int64_t repeats;    // of it, not shown
};
}  // namespace
static ReportFilter report_filter;
constexpr size_t FILTER_LINE_LIMIT = 65536;  // a longer line passes unfiltered

static void show_repeats() {
    if (!report_filter.repeats) return;
    std::string text = "[previous line repeated " + std::to_string(report_filter.repeats) + " more times]\n";
    output_state.session_append(KIND_TEXT, int64_t(text.size()), text.data());
    report_filter.repeats = 0;
}

static void filter_report_lines(int64_t length, const char* bytes) {
    ReportFilter& f = report_filter;
    for (int64_t i = 0; i < length; ++i) {
        if (bytes[i] != '\n') {
            f.line.push_back(bytes[i]);
            if (f.line.size() < FILTER_LINE_LIMIT) continue;
            show_repeats();
            output_state.session_append(KIND_TEXT, int64_t(f.line.size()), f.line.data());
            f.line.clear();
            f.last.clear();
            continue;
        }
        bool report = !f.line.empty() && f.line[0] == '[';
        if (report && f.line == f.last) {
            ++f.repeats;
        } else {
            show_repeats();
            f.line.push_back('\n');
            output_state.session_append(KIND_TEXT, int64_t(f.line.size()), f.line.data());
            f.line.pop_back();
            f.last = report ? f.line : std::string();
        }
        f.line.clear();
    }
}

// What the filter holds is shown before the prompt, and the filter ends.
static void end_report_filter() {
    ReportFilter& f = report_filter;
    if (!f.active) return;
    show_repeats();
    if (!f.line.empty()) output_state.session_append(KIND_TEXT, int64_t(f.line.size()), f.line.data());
    f = ReportFilter{};
}

// Sends text to its destination: the session host, the capture hook or standard output.
static void deliver(int kind, int64_t length, const char* bytes) {
    if (length < 0) return;
    if (output_state.session_mode && output_state.session_append) {
        if (kind == KIND_PROMPT) end_report_filter();
        if (report_filter.active && kind == KIND_TEXT) filter_report_lines(length, bytes);
        else output_state.session_append(kind, length, bytes);
    } else if (output_state.capture) {
        output_state.capture(kind, length, bytes);
    } else if (length) {
        std::fwrite(bytes, 1, size_t(length), stdout);
    }
}

// As deliver, for a terminal that shows UTF-8 when output goes to one: converted in
// pieces that never split a UTF-8 sequence.
static void deliver_text(int kind, int64_t length, const char* bytes) {
    if (!display_settings.utf8 || length == 0) return deliver(kind, length, bytes);
    std::string piece;
    for (int64_t at = 0; at < length;) {
        int64_t end = length - at <= 3000 ? length : terminal_cut(bytes, length, at + 3000);
        if (end <= at) end = at + 1;
        piece.clear();
        append_terminal_text(piece, bytes + at, end - at);
        deliver(kind, int64_t(piece.size()), piece.data());
        at = end;
    }
}

void write_bytes_out(int64_t length, const char* bytes) {
    if (length > 0) deliver_text(KIND_TEXT, length, bytes);
}

void flush_standard_output() { std::fflush(stdout); }

static void to_output(int kind, int64_t length, const char* bytes) {
    if (!output_state.enabled) return;
    deliver_text(kind, length, bytes);
    bool to_standard_output = !(output_state.session_mode && output_state.session_append) && !output_state.capture;
    if (kind == KIND_PROMPT && to_standard_output) flush_standard_output();
}

static void to_log(int64_t length, const char* bytes) {
    FILE* log = output_state.session_log;
    if (log && length > 0) std::fwrite(bytes, 1, size_t(length), log);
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
    if (!break_count || error_pending()) return false;  // the break waits for that error
    break_count = 0;
    write_char('\n');  // the message on a line of its own, after the part of the line written
    signal_error(BREAK);
    return true;
}

// One line of a result: pieces of at most 3000 bytes for the session (and as many for
// standard output, so that a break stops a long line), then a line end. Stops as soon as
// an error is pending. Text already made for the terminal is not converted again.
static void write_line(int64_t length, const char* bytes, bool for_terminal) {
    if (error_pending()) return;
    if (output_state.enabled) {
        for (int64_t at = 0; at < length && !error_pending();) {
            int64_t end = length - at <= 3000 ? length : at + 3000;
            if (display_settings.utf8 && end < length) end = std::max(at + 1, terminal_cut(bytes, length, end));
            if (for_terminal) deliver(KIND_TEXT, end - at, bytes + at);
            else deliver_text(KIND_TEXT, end - at, bytes + at);
            at = end;
            if (break_requested()) return;
        }
    }
    if (output_state.session_log && !error_pending()) {
        std::fputc(0, output_state.session_log);
        to_log(length, bytes);
    }
    if (!error_pending()) write_char('\n');
}

void write_counted(int64_t length, const char* bytes) { write_line(length, bytes, false); }
void write_terminal_counted(int64_t length, const char* bytes) { write_line(length, bytes, true); }

void write_report(const char* text) {
    int& reported = output_state.reported_error;
    if (!reported) reported = error_pending() ? int(pending_error) : int(SYSTEM_ERROR);
    int64_t n = int64_t(std::strlen(text));
    to_output(KIND_TEXT, n, text);
    if (output_state.session_mode && output_state.session_append) report_filter.active = true;
    if (output_state.session_log) {
        std::fputc(0, output_state.session_log);
        to_log(n, text);
    }
}

// A report line of the core: the text as a report, then its line end.
static void report_line_out(const char* text) {
    write_report(text);
    write_char('\n');
}

void connect_reports() { report_writer = report_line_out; }

}  // namespace zu
