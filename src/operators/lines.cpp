// operators/lines.cpp: definitions written one body line per source line. m : 0, with m
// a number, reads the lines that follow the running one in its source, up to a line
// holding only ")", and makes of them a noun (0: the text, a line feed after each line),
// an adverb (1), a conjunction (2), a verb (3: the monad's lines, then after a line
// holding only ":" the dyad's) or a verb with a dyad only (4).
// Lines are taken as they stand: no quotes are doubled, and blanks are kept for display.
#include <cstdio>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/output.h"
#include "exec/lines.h"
#include "operators/lines.h"
#include "operators/explicit.h"
#include "words/words.h"

namespace zu {

// A BOXED list that grows by doubling: the lines read so far.
struct LineList {
    Array* box = nullptr;
    int64_t count = 0;
};

static bool append_line(LineList* list, Array* line) {
    if (!list->box || list->count == list->box->atoms) {
        int64_t room = list->box ? 2 * list->box->atoms : 16;
        if (room > INT32_MAX) {
            signal_error(LIMIT_ERROR);
            return false;
        }
        Array* wider = new_array(BOXED, room, 1, nullptr);
        if (!wider) return false;
        if (list->count) std::memcpy(box_atoms(wider), box_atoms(list->box), size_t(list->count) * sizeof(Array*));
        list->box = wider;
    }
    box_atoms(list->box)[list->count++] = line;
    return true;
}

// The lines as a BOXED list of exactly their number; empty when there are none.
static Array* list_of(const LineList& list) {
    if (list.count == 0) return empty;
    Array* r = new_array(BOXED, list.count, 1, nullptr);
    if (r) std::memcpy(box_atoms(r), box_atoms(list.box), size_t(list.count) * sizeof(Array*));
    return r;
}

// True when the line holds only the character c, blanks aside.
static bool is_only(Array* line, char c) {
    const char* p = char_atoms(line);
    int64_t i = 0, n = line->atoms;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i == n || p[i] != c) return false;
    for (++i; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') return false;
    return true;
}

// Whether a body line cuts into words and tokens. A bad one has its message written by
// the error; its number in its body and its text follow, as a failing line's do when a
// definition runs, and the error is cleared so that the lines up to ")" are still read.
static bool line_compiles(Array* line, int64_t index) {
    Mark m = temp_mark();
    Array* words = form_words(line);
    bool ok = words && tokenize(words, line);
    pop_to(m);
    if (ok) return true;
    clear_error();
    char number[32];
    std::snprintf(number, sizeof number, "[%lld] ", static_cast<long long>(index));
    write_text(number);
    write_text(char_atoms(line));  // CHAR atoms end in a 0 byte
    write_char('\n');
    return false;
}

// The text of a noun: each line followed by a line feed.
static Array* text_of(const LineList& list) {
    int64_t total = 0;
    for (int64_t i = 0; i < list.count; ++i) total += box_atoms(list.box)[i]->atoms + 1;
    if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    Array* r = new_array(CHAR, total, 1, nullptr);
    if (!r) return nullptr;
    char* p = char_atoms(r);
    for (int64_t i = 0; i < list.count; ++i) {
        Array* line = box_atoms(list.box)[i];
        if (line->atoms) std::memcpy(p, char_atoms(line), size_t(line->atoms));
        p += line->atoms;
        *p++ = '\n';
    }
    return r;
}

Array* definition_from_lines(Array* m) {
    Mark entry = temp_mark();
    Array* k = to_int(m);
    if (!k) return nullptr;
    if (k->rank) return keep_result(signal_error(RANK_ERROR), entry);
    int32_t code = int_atoms(k)[0];
    if (code < 0 || code > 4 || !line_source) return keep_result(signal_error(DOMAIN_ERROR), entry);
    LineSource* source = line_source;
    LineList lines[2];  // the monad's (or the only) lines, then the dyad's
    int part = 0;
    bool bad = false;
    for (;;) {
        Array* line = source->next(source->state);
        if (!line) {
            // The source ended before the closing line: nothing is defined.
            if (!error_pending()) signal_error(SYNTAX_ERROR);
            return keep_result(nullptr, entry);
        }
        if (is_only(line, ')')) break;
        if (code == 3 && part == 0 && is_only(line, ':')) {
            part = 1;
            continue;
        }
        if (code != 0 && !bad && !line_compiles(line, lines[part].count)) bad = true;
        if (!append_line(&lines[part], line)) return keep_result(nullptr, entry);
    }
    // A bad line was reported with its number; the sentence fails without a second message.
    if (bad) return keep_result(nullptr, entry);
    Array* r;
    switch (code) {
    case 0: r = text_of(lines[0]); break;
    case 1:
    case 2: r = explicit_conjunction(list_of(lines[0]), code == 1 ? one : two, nullptr); break;
    case 3: r = explicit_conjunction(list_of(lines[0]), list_of(lines[1]), nullptr); break;
    default: r = explicit_conjunction(empty, list_of(lines[0]), nullptr); break;
    }
    return keep_result(r, entry);
}

}  // namespace zu
