// host/script.cpp: scripts (0!:2 to 0!:5) with their session log: the lines of a file
// or of a character list run one by one as if typed.
#include "host/script.h"
#include <cstdio>
#include <string>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/output.h"
#include "exec/lines.h"
#include "exec/parser.h"
#include "foreign/files.h"
#include "foreign/foreign.h"
#include "host/host.h"

namespace zu {

bool script_stop;

// ---- scripts ---------------------------------------------------------------------------

static void close_log() {
    FILE*& log = output_state.session_log;
    if (log && log != stdout) std::fclose(log);
    log = nullptr;
}

// A script's text and the start of its next line.
struct ScriptCursor {
    const std::string* text;
    size_t at;
};

// The next line of a script, shown after the prompt as it is accepted; the line a
// sentence runs from has its leading blanks dropped, a definition's lines keep theirs.
static Array* script_line(ScriptCursor* cursor, bool trim) {
    const std::string& text = *cursor->text;
    size_t end = text.find('\n', cursor->at);
    size_t stop = end == std::string::npos ? text.size() : end;
    size_t start = cursor->at;
    if (trim)
        while (start < stop && text[start] == ' ') ++start;
    cursor->at = end == std::string::npos ? text.size() : end + 1;
    return accept_line(true, int64_t(stop - start), text.data() + start);
}

static Array* next_script_line(void* state) {
    ScriptCursor* cursor = static_cast<ScriptCursor*>(state);
    if (cursor->at >= cursor->text->size()) return nullptr;
    return script_line(cursor, false);
}

Array* run_script(Array* log, Array* text, bool show) {
    if (!text) return nullptr;
    if (text->rank > 1 || (text->atoms && text->type != CHAR)) return signal_error(DOMAIN_ERROR);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);  // a script that runs itself
    // The new log is opened before the old one is closed, so that a bad log argument
    // leaves the session as it was.
    FILE* new_log = nullptr;
    if (log) {
        if (log->type != BOXED) return signal_error(DOMAIN_ERROR);
        if (log->rank != 0) return signal_error(RANK_ERROR);
        new_log = open_named(box_atoms(log)[0], "a");
        if (!new_log) return nullptr;
    }
    // A copy: the lines may reassign the name that holds the text.
    std::string lines(char_atoms(text), text->type == CHAR ? size_t(text->atoms) : 0);
    if (!lines.empty() && lines.back() == 26) lines.pop_back();  // the end-of-file mark
    close_log();
    output_state.session_log = new_log;
    script_stop = false;
    Mark m = temp_mark();
    bool was = output_state.enabled;
    bool assigned = assignment_last;  // the enclosing line's, which its lines must not change
    output_state.enabled = show;
    ScriptCursor cursor{&lines, 0};
    LineSource source{next_script_line, &cursor};
    LineSourceScope scope(&source);
    while (cursor.at < lines.size()) {
        Array* line = script_line(&cursor, true);
        if (!error_pending()) {
            memory_stats.high_water = memory_stats.in_use;
            execute_line(line);
        }
        bool interrupted = pending_error == BREAK;
        clear_error();
        pop_to(m);
        if (interrupted) {  // an interrupt ends the script and the line that ran it
            assignment_last = assigned;
            output_state.enabled = was;
            close_log();
            pending_error = BREAK;  // already reported, by the line it ended
            return nullptr;
        }
        if (script_stop) {  // output and log as the stop request left them
            assignment_last = assigned;
            return empty;
        }
    }
    assignment_last = assigned;
    output_state.enabled = was;
    close_log();
    return empty;
}

// The script file named by the box y, run with log x (null for none); a box holding an
// empty list ends the running script instead.
static Array* script_file(Array* x, Array* y, bool show) {
    if (y->type == BOXED && y->rank == 0) {
        Array* name = box_atoms(y)[0];
        if (name->rank == 1 && name->atoms == 0) {
            script_stop = true;
            output_state.enabled = show;
            close_log();
            return empty;
        }
    }
    FILE* f = open_file(y, "rb");
    if (!f) return nullptr;
    Mark m = temp_mark();
    Array* text = read_whole(f);
    std::fclose(f);
    if (!text) return keep_result(nullptr, m);
    return keep_result(run_script(x, text, show), m);
}

// [x] 0!:2 y: runs the script file named by the box y, each line shown after the prompt
// with its result; x names a log file that receives a copy of the session meanwhile.
// Ranks 0, 0 0. <'' as y ends the running script after its current line. Result empty.
// The errors of a file name; interface error: the script or the log cannot be opened.
Array* script_shown(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, script_shown);
    return script_file(nullptr, y, true);
}

Array* script_shown_log(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 0 || y->rank > 0) return service_cells(x, y, self, 0, 0, script_shown_log);
    return script_file(x, y, true);
}

// [x] 0!:3 y: as 0!:2, showing nothing in the session (the log still receives it all);
// <'' as y ends the running script and leaves the session output off.
Array* script_quiet(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, script_quiet);
    return script_file(nullptr, y, false);
}

Array* script_quiet_log(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 0 || y->rank > 0) return service_cells(x, y, self, 0, 0, script_quiet_log);
    return script_file(x, y, false);
}

// [x] 0!:4 y: runs the character list y as a script (lines separated by line feeds),
// showing lines and results; the lists of a table one after another; x a log file as for
// 0!:2. Ranks 1, 0 1. domain error: y not characters.
Array* text_shown(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, text_shown);
    return run_script(nullptr, y, true);
}

Array* text_shown_log(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 0 || y->rank > 1) return service_cells(x, y, self, 0, 1, text_shown_log);
    return run_script(x, y, true);
}

// [x] 0!:5 y: as 0!:4, showing nothing in the session.
Array* text_quiet(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, text_quiet);
    return run_script(nullptr, y, false);
}

Array* text_quiet_log(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 0 || y->rank > 1) return service_cells(x, y, self, 0, 1, text_quiet_log);
    return run_script(x, y, false);
}

}  // namespace zu
