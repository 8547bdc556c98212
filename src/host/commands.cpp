// host/commands.cpp: the session's commands. A line that begins with ) is never a
// sentence, so )help, )names, )edit, )load and )off cannot collide with one; the terminal
// session sends such lines here instead of running them. Also the one-line hint for a
// lone help, exit or quit that names nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/lines.h"
#include "exec/names.h"
#include "foreign/files.h"
#include "foreign/foreign.h"
#include "host/help.h"
#include "host/host.h"
#include "host/session.h"
#include "words/words.h"

namespace zu {

static const char help_text[] =
    "Zu reads a sentence a line and shows its value: try  i. 2 3  or  +/ 1 2 3  or  < 'text'\n"
    "Names: total =: +/   then   total 1 2 3.  A definition over several lines:\n"
    "f =: 3 : 0, then its lines, then a line holding only ).\n"
    "\n"
    "Keys: Enter runs the line; Up and Down (Ctrl-P, Ctrl-N) walk the history, Ctrl-R\n"
    "searches it (kept in ~/.zu_history); Tab completes a defined name (in a quoted text,\n"
    "a file name); Ctrl-C stops a running line with \"break\" or clears the line typed;\n"
    "Ctrl-D at an empty prompt ends the session. Pasted lines run one after another.\n"
    "\n"
    "Commands:\n"
    "  )help            this text\n"
    "  )help PRIMITIVE  the reference entry of a primitive, as  )help i.\n"
    "  )names [PREFIX]  the names defined (those beginning with PREFIX)\n"
    "  )edit NAME       edit the definition of NAME in $VISUAL, $EDITOR or vi\n"
    "  )load FILE       run the script FILE, showing its results\n"
    "  )off             end the session\n"
    "The manual: the docs/ folder of the sources, and man zu.\n";

static void write_lines(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        write_counted(int64_t(end - at), text.data() + at);
        at = end + 1;
    }
}

static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

static Array* run_text(const std::string& sentence) {
    return run_sentence(string_noun(int64_t(sentence.size()), sentence.data()));
}

static std::string quoted(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        q.push_back(c);
        if (c == '\'') q.push_back('\'');
    }
    return q + "'";
}

// ---- )names --------------------------------------------------------------------------

// The defined names (nouns, verbs, adverbs, conjunctions) that begin with prefix, one
// line with a blank between names.
static void show_names(std::string_view prefix) {
    Array* names = run_text("4!:1 ] 2 3 4 5");
    if (!names) return;
    std::string line;
    for (int64_t i = 0; i < names->atoms; ++i) {
        Array* name = box_atoms(names)[i];
        std::string_view text(char_atoms(name), size_t(name->atoms));
        if (text.substr(0, prefix.size()) != prefix) continue;
        if (!line.empty()) line.push_back(' ');
        line += text;
    }
    if (!line.empty()) write_counted(int64_t(line.size()), line.data());
}

// ---- )help -------------------------------------------------------------------------

static void show_help(std::string_view spelling) {
    if (spelling.empty()) return write_lines(help_text);
    std::string_view entry = reference_entry(spelling);
    if (!entry.empty()) return write_lines(entry);
    std::string text = "no reference entry for " + std::string(spelling) + " (try )help for the commands)";
    write_counted(int64_t(text.size()), text.data());
}

// ---- )edit -------------------------------------------------------------------------

// The lines of a definition's text: a CHAR list cut at line feeds, the rows of a CHAR
// table without their trailing blanks, or the CHAR contents of a boxed list.
static void add_lines(Array* t, std::vector<std::string>* lines) {
    if (!t || !t->atoms) return;
    if (t->type == CHAR && t->rank <= 1) {
        std::string_view text(char_atoms(t), size_t(t->atoms));
        size_t at = 0;
        for (;;) {
            size_t end = text.find('\n', at);
            lines->emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    } else if (t->type == CHAR && t->rank == 2) {
        int64_t width = t->shape[1];
        for (int64_t i = 0; i < t->shape[0]; ++i) {
            std::string_view row(char_atoms(t) + i * width, size_t(width));
            while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
            lines->emplace_back(row);
        }
    } else if (t->type == BOXED) {
        for (int64_t i = 0; i < t->atoms; ++i) add_lines(box_atoms(t)[i], lines);
    }
}

static bool is_explicit(Array* v) {
    if (!is_part_of_speech(v)) return false;
    FunctionRecord* r = function_of(v);
    if (r->id != ID_EXPLICIT || !r->h || r->h->type != BOXED) return false;
    return v->type != VERB || (is_noun(r->f) && is_noun(r->g));
}

static std::string box_list(const std::vector<std::string>& lines) {
    if (lines.empty()) return "(0$<'')";
    if (lines.size() == 1) return "(,<" + quoted(lines[0]) + ")";
    std::string s = "(";
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ",(<" : "(<") + quoted(lines[i]) + ")";
    return s + ")";
}

// The sentence that defines name from the edited text: for a verb the lines up to one
// that holds only : are the monad, the rest the dyad; an adverb or a conjunction keeps
// its kind. Returns the definition's right side in *definition for the line check.
static std::string definition_of(std::string_view name, uint32_t kind, std::string_view text,
                                 std::vector<std::string>* monad, std::vector<std::string>* dyad) {
    bool second = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (kind == VERB && !second && trimmed(line) == ":") {
            second = true;
            continue;
        }
        (second ? dyad : monad)->emplace_back(line);
    }
    std::string right = kind == ADVERB ? "1" : kind == CONJUNCTION ? "2" : box_list(*dyad);
    return std::string(name) + " =: " + box_list(*monad) + " : " + right;
}

// Reports the first line that cannot be compiled on its own, in the form of a failing
// line of a definition: its number and its text.
static void report_failing_line(const std::vector<std::string>& lines) {
    bool was = report_errors;
    report_errors = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Mark m = temp_mark();
        bool ok = run_text("(,<" + quoted(lines[i]) + ") : ''") != nullptr;
        clear_error();
        pop_to(m);
        if (ok) continue;
        report_errors = was;
        std::string text = "[" + std::to_string(i) + "] " + lines[i];
        write_counted(int64_t(text.size()), text.data());
        return;
    }
    report_errors = was;
}

// )edit NAME: an explicit definition as its lines (the monad's, a line holding only :,
// the dyad's), anything else as the sentence that gives its value; NAME is defined again
// from what was saved. An error leaves the old value and reports the failing line.
static void edit_name(std::string_view name) {
    if (name.empty() || !valid_name(int64_t(name.size()), name.data())) {
        signal_error(ILL_FORMED_NAME);
        return;
    }
    Array* key = new_array(NAME, int64_t(name.size()), 1, nullptr);
    if (!key) return;
    std::memcpy(atoms_of(key), name.data(), name.size());
    Array* value = value_of(key);
    clear_error();
    std::vector<std::string> lines;
    uint32_t kind = VERB;
    bool explicit_body = !value || is_explicit(value);
    if (value && explicit_body) {
        FunctionRecord* r = function_of(value);
        kind = value->type;
        add_lines(r->f, &lines);
        if (kind == VERB && is_noun(r->g) && r->g->atoms) {
            lines.emplace_back(":");
            add_lines(r->g, &lines);
        }
    } else if (value) {
        Array* text = run_text("5!:5 <" + quoted(name));
        if (!text) return;
        lines.emplace_back(char_atoms(text), size_t(text->atoms));
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Array* edited = session_edit(string_noun(int64_t(text.size()), text.data()), nullptr);
    if (!edited) return;
    std::string_view result(char_atoms(edited), size_t(edited->atoms));
    if (trimmed(result).empty() && !value) return;  // nothing written for a new name
    if (!explicit_body) {
        std::string sentence = std::string(name) + " =: " + std::string(trimmed(result));
        run_text(sentence);
        return;
    }
    std::vector<std::string> monad, dyad;
    std::string sentence = definition_of(name, kind, result, &monad, &dyad);
    if (run_text(sentence)) return;
    clear_error();
    report_failing_line(monad);
    report_failing_line(dyad);
}

// ---- )load ---------------------------------------------------------------------------

namespace {
struct TextCursor {
    std::string_view text;
    size_t at;
};
}  // namespace

static Array* next_text_line(void* state) {
    TextCursor* c = static_cast<TextCursor*>(state);
    if (c->at >= c->text.size()) return nullptr;
    size_t end = c->text.find('\n', c->at);
    if (end == std::string_view::npos) end = c->text.size();
    Array* line = accept_line(false, int64_t(end - c->at), c->text.data() + c->at);
    c->at = end + 1;
    return line;
}

// )load FILE: the script's lines run as piped lines run (results and errors shown, the
// lines not echoed); after a failing line, "at FILE:LINE" says where it was.
static void load_script(std::string_view file) {
    Array* name = string_noun(int64_t(file.size()), file.data());
    FILE* f = name ? open_named(name, "rb") : nullptr;
    if (!f) return;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        signal_error(INTERFACE_ERROR);
        return;
    }
    TextCursor cursor{text, 0};
    LineSource source{next_text_line, &cursor};
    LineSourceScope scope(&source);
    int64_t number = 1;  // of the line about to run
    Mark m = temp_mark();
    while (cursor.at < text.size()) {
        size_t before = cursor.at;
        output_state.reported_error = 0;
        Array* line = next_text_line(&cursor);
        if (!error_pending()) execute_line(line);
        clear_error();
        pop_to(m);
        if (output_state.reported_error) {
            std::string where = "at " + std::string(file) + ":" + std::to_string(number);
            write_counted(int64_t(where.size()), where.data());
        }
        for (size_t i = before; i < cursor.at && i < text.size(); ++i) number += text[i] == '\n';
        if (break_count) break;
    }
}

// ---- the commands ---------------------------------------------------------------------

bool run_session_command(std::string_view line) {
    std::string_view text = trimmed(line);
    if (text.empty() || text[0] != ')') return false;
    text.remove_prefix(1);
    size_t blank = text.find_first_of(" \t");
    std::string_view command = text.substr(0, blank);
    std::string_view rest = blank == std::string_view::npos ? std::string_view() : trimmed(text.substr(blank));
    Mark m = temp_mark();
    if (command == "help") show_help(rest);
    else if (command == "names") show_names(rest);
    else if (command == "edit") edit_name(rest);
    else if (command == "load") load_script(rest);
    else if (command == "off") end_interpreter();
    else {
        std::string message = "no command )" + std::string(command) + "; )help lists the commands";
        write_counted(int64_t(message.size()), message.data());
    }
    clear_error();
    pop_to(m);
    return true;
}

bool show_session_hint(std::string_view line) {
    std::string_view word = trimmed(line);
    const char* hint;
    if (word == "help") hint = "Type )help for help.";
    else if (word == "exit" || word == "quit") hint = "Type )off or Ctrl-D to leave.";
    else return false;
    Mark m = temp_mark();
    Array* key = new_array(NAME, int64_t(word.size()), 1, nullptr);
    if (key) std::memcpy(atoms_of(key), word.data(), word.size());
    bool defined = key && value_of(key);
    clear_error();
    pop_to(m);
    if (defined) return false;
    write_counted(int64_t(std::strlen(hint)), hint);
    return true;
}

}  // namespace zu
