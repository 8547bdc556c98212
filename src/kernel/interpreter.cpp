// kernel/interpreter.cpp: execute, complete, inspect, is-complete and kernel-info
// requests over the interpreter. Output reaches the kernel through output_state.capture: the
// text written while a line runs is its service output, except that everything written
// once the line's error is pending is that error's report (its message, then the [n]
// lines of the definitions it passed through); a result is displayed separately.
#include "kernel/interpreter.h"
#include <cstring>
#include <new>
#include <string_view>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "exec/lines.h"
#include "exec/parser.h"
#include "foreign/foreign.h"
#include "foreign/plot.h"
#include "host/help.h"
#include "host/host.h"
#include "host/primitives.h"
#include "kernel/render.h"
#include "words/words.h"

namespace zu::kernel {

namespace {

constexpr size_t NONE = std::string::npos;

// What the interpreter wrote since it was last taken.
struct Capture {
    std::string text;
    size_t report_start = NONE;  // where the pending error's report begins in text
    bool discard = false;        // the kernel's own queries: nothing they write is shown
};
Capture capture;
ZuInterpreter* running = nullptr;  // the interpreter whose request is being served

void capture_output(int kind, int64_t length, const char* bytes) {
    if (capture.discard || length <= 0 || kind == KIND_PROMPT) return;
    if (error_pending() && capture.report_start == NONE) capture.report_start = capture.text.size();
    try {
        capture.text.append(bytes, size_t(length));
    } catch (const std::bad_alloc&) {
        signal_error(WS_FULL);
    }
}

void show_plot(std::string_view svg, std::string_view png);

bool is_blank(const std::string& text) { return text.find_first_not_of(" \n") == NONE; }

// Lines of a text, without their line ends (a last empty line dropped).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == NONE) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Byte offset in a UTF-8 text of the code point offset the protocol counts in, and back.
size_t byte_offset(const std::string& text, int code_points) {
    size_t at = 0;
    for (int n = 0; at < text.size() && n < code_points; ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}
int code_point_offset(const std::string& text, size_t bytes) {
    int n = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The value of a sentence the kernel runs for itself, seen by `use` before it is popped;
// nothing it writes is shown and its error, if any, is dropped.
template <typename Use>
void quiet_sentence(const char* sentence, Use use) {
    Mark m = temp_mark();
    bool reports = report_errors;
    report_errors = false;
    capture.discard = true;
    Array* value = run_sentence(c_string_noun(sentence));
    try {
        if (value && !error_pending()) use(value);
    } catch (const std::bad_alloc&) {  // a list too long to answer with: none
    }
    capture.discard = false;
    report_errors = reports;
    clear_error();
    pop_to(m);
}

// The names defined now, sorted: nouns, verbs, adverbs and conjunctions.
std::vector<std::string> defined_names() {
    std::vector<std::string> names;
    quiet_sentence("4!:1 ] 2 3 4 5", [&](Array* list) {
        if (list->type != BOXED) return;
        for (int64_t i = 0; i < list->atoms; ++i) {
            Array* name = box_atoms(list)[i];
            names.emplace_back(char_atoms(name), size_t(name->atoms));
        }
    });
    return names;
}

// The word around (or just before) byte offset at: a name, a primitive's spelling
// (a character with its inflections . and :), or empty.
std::string word_at(const std::string& code, size_t at) {
    if (code.empty()) return "";
    size_t p = at < code.size() ? at : code.size() - 1;
    if ((code[p] == ' ' || code[p] == '\n' || at == code.size()) && at > 0) p = at - 1;
    while (p > 0 && (code[p] == '.' || code[p] == ':')) --p;  // back to the inflected character
    if (code[p] == ' ' || code[p] == '\n') return "";
    size_t start = p, end = p + 1;
    if (is_name_char(code[p])) {
        while (start > 0 && is_name_char(code[start - 1])) --start;
        while (end < code.size() && is_name_char(code[end])) ++end;
    }
    while (end < code.size() && (code[end] == '.' || code[end] == ':')) ++end;
    return code.substr(start, end - start);
}

// The primitive table's facts about a spelling: kind and ranks; empty when none.
std::string primitive_facts(const std::string& spelling) {
    for (const PrimitiveRow& row : primitive_table) {
        if (!row.spelling || spelling != row.spelling) continue;
        auto rank = [](int r) { return r == UNBOUNDED ? std::string("_") : std::to_string(r); };
        switch (row.kind) {
            case VERB:
                return spelling + "   verb: monad rank " + rank(row.mrank) + ", dyad ranks " + rank(row.lrank) +
                       " " + rank(row.rrank);
            case ADVERB: return spelling + "   adverb";
            case CONJUNCTION: return spelling + "   conjunction";
            default: return spelling + "   noun";
        }
    }
    return "";
}

}  // namespace

void ZuInterpreter::flush_stream() {
    if (capture.text.empty()) return;
    std::string text = unicode_text(capture.text);
    capture.text.clear();
    if (capture.report_start != NONE) capture.report_start = 0;
    if (!silent_) publish_stream("stdout", text);
}

void ZuInterpreter::display_plot(std::string_view svg, std::string_view png) {
    flush_stream();
    if (silent_) return;
    // The svg element alone: notebook tools read an XML declaration as an error.
    size_t element = svg.find("<svg");
    if (element != std::string_view::npos) svg.remove_prefix(element);
    nl::json data{{"image/svg+xml", std::string(svg)}, {"image/png", base64(png)}};
    display_data(std::move(data), nl::json::object(), nl::json::object());
}

namespace {
void show_plot(std::string_view svg, std::string_view png) {
    if (!running) return;
    try {  // called from inside the interpreter, which no exception may cross
        running->display_plot(svg, png);
    } catch (const std::bad_alloc&) {
        signal_error(WS_FULL);
    } catch (...) {
        signal_error(INTERFACE_ERROR);
    }
}
}  // namespace

nl::json ZuInterpreter::error_reply(const std::string& report, int line_number, const std::string& line) {
    std::vector<std::string> traceback = lines_of(unicode_text(report));
    if (traceback.empty()) {
        int64_t length;
        const char* text = message_text(pending_error, &length);
        traceback.emplace_back(pending_error ? std::string(text, size_t(length)) : "error");
    }
    std::string where = "line " + std::to_string(line_number) + " of the cell: " + unicode_text(line);
    std::string ename = traceback.front();
    traceback.push_back(where);
    if (!silent_) publish_execution_error(ename, where, traceback);
    return nl::json{{"status", "error"}, {"ename", ename}, {"evalue", where}, {"traceback", traceback}};
}

bool ZuInterpreter::run_cell_line(int execution_counter, int line_number, const std::string& line) {
    Mark m = temp_mark();
    capture.report_start = NONE;
    Array* text = accept_line(false, int64_t(line.size()), line.data());
    Array* value = nullptr;
    if (!error_pending()) {
        memory_stats.high_water = memory_stats.in_use;
        value = parse(tokenize(form_words(text), text));
    }
    bool shown = value && !assignment_last && !error_pending();
    if (shown) {
        flush_stream();
        value = display_result(value);
    }
    // A failed line has no value; its error may no longer be pending (a definition's
    // report clears it to show the text of the failing line).
    if (!value || error_pending()) {
        std::string report;
        if (capture.report_start != NONE) {
            report = capture.text.substr(capture.report_start);
            capture.text.resize(capture.report_start);
        }
        flush_stream();
        last_error_ = error_reply(report, line_number, line);
        clear_error();
        pop_to(m);
        return false;
    }
    if (shown) {
        std::string plain = unicode_text(capture.text);
        capture.text.clear();
        nl::json data{{"text/plain", plain}};
        std::string html = html_of(value);
        if (!html.empty()) data["text/html"] = html;
        if (!silent_ && !is_blank(plain)) publish_execution_result(execution_counter, std::move(data), nl::json::object());
    }
    clear_error();
    pop_to(m);
    return true;
}

namespace {
// The lines of the cell being run; a definition written over several lines takes the
// lines after its first from here, and the cell goes on after them.
struct CellLines {
    std::vector<std::string> lines;
    size_t next = 0;
};

// The cell's next line as a CHAR list, a carriage return before its line end removed.
std::string cell_line(CellLines* cell) {
    std::string line = cell->lines[cell->next++];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

Array* next_cell_line(void* state) {
    CellLines* cell = static_cast<CellLines*>(state);
    if (cell->next >= cell->lines.size()) return nullptr;
    std::string line = cell_line(cell);
    return accept_line(false, int64_t(line.size()), line.data());
}
}  // namespace

nl::json ZuInterpreter::execute_request_impl(int execution_counter, const std::string& code, bool silent,
                                             bool /*store_history*/, nl::json /*user_expressions*/,
                                             bool /*allow_stdin*/) {
    silent_ = silent;
    running = this;
    capture.text.clear();
    plot_display = show_plot;
    nl::json reply{{"status", "ok"}, {"payload", nl::json::array()}, {"user_expressions", nl::json::object()}};
    Mark cell_mark = temp_mark();
    bool reports = report_errors;
    try {
        CellLines cell{lines_of(code), 0};
        LineSource source{next_cell_line, &cell};
        LineSourceScope scope(&source);
        while (cell.next < cell.lines.size()) {
            int number = int(cell.next + 1);
            std::string line = cell_line(&cell);
            size_t start = line.find_first_not_of(' ');  // as a script's lines are read
            if (!run_cell_line(execution_counter, number, start == NONE ? "" : line.substr(start))) {
                reply = last_error_;
                break;
            }
            flush_stream();
        }
    } catch (const std::exception& e) {  // the kernel's own copies of a huge output, a failed send
        capture = Capture{};
        report_errors = reports;
        clear_error();
        pop_to(cell_mark);
        bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        reply = error_reply(memory ? "ws full\n" : "interface error\n", 0, "");
    }
    flush_stream();
    running = nullptr;
    return reply;
}

nl::json ZuInterpreter::complete_request_impl(const std::string& code, int cursor_pos) {
    size_t cursor = byte_offset(code, cursor_pos);
    size_t start = cursor;
    while (start > 0 && is_name_char(code[start - 1])) --start;
    std::string prefix = code.substr(start, cursor - start);
    nl::json matches = nl::json::array();
    if (!prefix.empty() && !(prefix[0] >= '0' && prefix[0] <= '9') && prefix[0] != '_')
        for (const std::string& name : defined_names())
            if (name.compare(0, prefix.size(), prefix) == 0) matches.push_back(name);
    return nl::json{{"matches", matches},
                    {"cursor_start", code_point_offset(code, start)},
                    {"cursor_end", code_point_offset(code, cursor)},
                    {"metadata", nl::json::object()},
                    {"status", "ok"}};
}

nl::json ZuInterpreter::inspect_request_impl(const std::string& code, int cursor_pos, int /*detail_level*/) {
    std::string word = word_at(code, byte_offset(code, cursor_pos));
    std::string text;
    bool markdown = false;
    if (!word.empty() && (!is_name_char(word.back()) || !is_name_char(word.front()))) {
        std::string_view entry = reference_entry(word);
        markdown = !entry.empty();
        text = markdown ? std::string(entry) : primitive_facts(word);
    } else if (!word.empty() && !(word[0] >= '0' && word[0] <= '9') && word[0] != '_') {
        std::string sentence = "5!:5 <'" + word + "'";  // a name holds no quote
        quiet_sentence(sentence.c_str(), [&](Array* rep) {
            if (rep->type == CHAR) text = word + " =: " + unicode_text(std::string_view(char_atoms(rep), size_t(rep->atoms)));
        });
    }
    nl::json data = nl::json::object();
    if (!text.empty()) {
        data["text/plain"] = text;
        if (markdown) data["text/markdown"] = text;
    }
    return nl::json{{"status", "ok"}, {"found", !text.empty()}, {"data", data}, {"metadata", nl::json::object()}};
}

namespace {
// Whether a line (its comment left out) ends in ": 0", as a definition that takes the
// lines after it as its body does (f =: 3 : 0).
bool opens_definition(std::string line) {
    size_t comment = line.find("NB.");
    if (comment != NONE) line.resize(comment);
    size_t end = line.find_last_not_of(' ');
    if (end == NONE || line[end] != '0') return false;
    size_t colon = line.find_last_not_of(' ', end ? end - 1 : 0);
    return end > 0 && colon != NONE && colon < end && line[colon] == ':' && (colon == 0 || line[colon - 1] != ':');
}

bool is_only_close(const std::string& line) {
    size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(" \r");
    return a != NONE && a == b && line[a] == ')';
}
}  // namespace

nl::json ZuInterpreter::is_complete_request_impl(const std::string& code) {
    // Every line is a sentence of its own, except the body of a definition written over
    // several lines, which is open until its line ")". A line whose quote is left open
    // cannot run.
    bool open_quote = false, open_definition = false;
    for (const std::string& line : lines_of(code)) {
        if (open_definition) {
            open_definition = !is_only_close(line);
            continue;
        }
        Mark m = temp_mark();
        bool reports = report_errors;
        report_errors = false;
        form_words(string_noun(int64_t(line.size()), line.data()));
        open_quote = open_quote || pending_error == OPEN_QUOTE;
        report_errors = reports;
        clear_error();
        pop_to(m);
        open_definition = opens_definition(line);
    }
    if (open_quote) return nl::json{{"status", "invalid"}};
    if (open_definition) return nl::json{{"status", "incomplete"}, {"indent", "  "}};
    return nl::json{{"status", "complete"}};
}

nl::json ZuInterpreter::kernel_info_request_impl() {
    return nl::json{{"protocol_version", "5.3"},
                    {"implementation", "zu-kernel"},
                    {"implementation_version", ZU_VERSION_TEXT},
                    {"banner", "Zu " ZU_VERSION_TEXT "  array language interpreter"},
                    {"language_info",
                     {{"name", "zu"},
                      {"version", ZU_VERSION_TEXT},
                      {"mimetype", "text/x-zu"},
                      {"file_extension", ".zus"},
                      {"codemirror_mode", "text/plain"},
                      {"pygments_lexer", "text"}}},
                    {"help_links", nl::json::array()},
                    {"status", "ok"}};
}

void install_output_capture() { output_state.capture = capture_output; }

}  // namespace zu::kernel
