// operators/explicit.cpp: the : conjunction. Verbs, adverbs and conjunctions defined by
// lines of sentences, and u : v joining the monad of one verb to the dyad of another.
// Each line is cut into its token queue once, when the definition is made; a run parses
// those queues in the order the suite $. gives, with a fresh 61-slot local table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/output.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "words/words.h"
#include "operators/explicit.h"
#include "operators/tacit.h"
#include "operators/lines.h"

namespace zu {

// ---- the names x. y. $. -------------------------------------------------------------
// One-byte NAME scalars in static storage with a permanent count: every run binds them
// without making new arrays, and no heap block is ever held by them.

struct StaticName {
    alignas(8) unsigned char block[24];
};
static StaticName static_names[3];

static Array* static_name(int k, uint8_t byte) {
    Array* a = reinterpret_cast<Array*>(static_names[k].block);
    if (a->type == 0) {
        a->count = PERMANENT;
        a->atoms = 1;
        a->rank = 0;
        atoms_of(a)[0] = byte;
        a->type = NAME;
    }
    return a;
}
Array* x_name() { return static_name(0, ID_X); }
Array* y_name() { return static_name(1, ID_Y); }
Array* suite_name() { return static_name(2, ID_SUITE); }

// ---- compiled bodies ------------------------------------------------------------------
// h of a definition: (monad lines, monad labels, dyad lines, dyad labels, monad code, dyad
// code). Lines is a BOXED list of token queues; labels a BOXED (k, 2) table of (name token,
// INT line index); code the block the compiled runner keeps its steps in.

// The lines of a text operand as CHAR lists; null after "rank error" or "domain error".
// A CHAR scalar or list is one line, a table one line per row, a box one line per box.
static Array* lines_of_text(Array* t) {
    if (t->type == CHAR) {
        if (t->rank > 2) return signal_error(RANK_ERROR);
        if (t->rank < 2) {
            Array* r = new_array(BOXED, 1, 1, nullptr);
            if (r) box_atoms(r)[0] = t;
            return r;
        }
        int64_t rows = t->shape[0], width = t->shape[1];
        Mark m = temp_mark();
        Array* r = new_array(BOXED, rows, 1, nullptr);
        if (!r) return nullptr;
        for (int64_t i = 0; i < rows; ++i) {
            Array* row = string_noun(width, char_atoms(t) + i * width);
            if (!row) return keep_result(nullptr, m);
            box_atoms(r)[i] = row;
        }
        return keep_result(r, m);
    }
    if (t->type != BOXED) return signal_error(DOMAIN_ERROR);
    if (t->rank > 1) return signal_error(RANK_ERROR);
    for (int64_t i = 0; i < t->atoms; ++i) {
        Array* line = box_atoms(t)[i];
        if (line->rank > 1) return signal_error(RANK_ERROR);
        if (line->atoms && line->type != CHAR) return signal_error(DOMAIN_ERROR);
    }
    if (t->rank == 1) return t;
    Array* r = new_array(BOXED, 1, 1, nullptr);
    if (r) box_atoms(r)[0] = box_atoms(t)[0];
    return r;
}

// The text kept for display: one row per line, padded with blanks.
static Array* text_table(Array* t, Array* lines) {
    if (t->type == CHAR && t->rank == 2) return t;
    int64_t rows = lines->atoms, width = 0;
    for (int64_t i = 0; i < rows; ++i)
        if (box_atoms(lines)[i]->atoms > width) width = box_atoms(lines)[i]->atoms;
    int32_t shape[2] = {int32_t(rows), int32_t(width)};
    Array* r = new_array(CHAR, rows * width, 2, shape);
    if (!r) return nullptr;
    std::memset(char_atoms(r), ' ', size_t(rows * width));
    for (int64_t i = 0; i < rows; ++i) {
        Array* line = box_atoms(lines)[i];
        if (line->atoms) std::memcpy(char_atoms(r) + i * width, atoms_of(line), size_t(line->atoms));
    }
    return r;
}

// One line as a token queue. A line `name) sentence` is labelled: its queue becomes that
// of the sentence (the parenthesis turned into the leading mark) and *label the name.
static Array* compile_line(Array* text, Array** label) {
    *label = nullptr;
    Mark m = temp_mark();
    Array* line = text;
    if (text->type != CHAR || text->rank != 1) {  // a scalar, or an empty list of another type
        line = new_array(CHAR, text->atoms, 1, nullptr);
        if (!line) return nullptr;
        if (text->atoms) std::memcpy(atoms_of(line), atoms_of(text), size_t(text->atoms));
    }
    Array* queue = tokenize(form_words(line), line);
    if (!queue) return keep_result(nullptr, m);
    Array** tokens = box_atoms(queue);
    if (queue->atoms >= 7 && tokens[1]->type == NAME && tokens[2]->type == RPAREN) {
        Array* rest = new_array(BOXED, queue->atoms - 2, 1, nullptr);
        if (!rest) return keep_result(nullptr, m);
        box_atoms(rest)[0] = mark;
        std::memcpy(box_atoms(rest) + 1, tokens + 3, size_t(queue->atoms - 3) * sizeof(Array*));
        *label = tokens[1];
        keep_results(rest, *label, nullptr, m);  // the name is in no queue now
        return rest;
    }
    return keep_result(queue, m);
}

// Compiles a text operand into its lines and labels, and gives the text for display.
// An operand without atoms is kept as it is and compiles to the empty body.
static bool compile_body(Array* t, Array** lines_out, Array** labels_out, Array** text_out) {
    *lines_out = empty;
    *labels_out = empty;
    *text_out = t;
    if (t->type == CHAR ? t->rank > 2 : t->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (!t->atoms) return true;
    Array* texts = lines_of_text(t);
    if (!texts) return false;
    int64_t n = texts->atoms;
    Array* lines = new_array(BOXED, n, 1, nullptr);
    Array* names = new_array(BOXED, n, 1, nullptr);  // the label of each line, or null
    if (!lines || !names) return false;
    int64_t labelled = 0;
    for (int64_t i = 0; i < n; ++i) {
        Array* label;
        Array* queue = compile_line(box_atoms(texts)[i], &label);
        if (!queue) return false;
        box_atoms(lines)[i] = queue;
        box_atoms(names)[i] = label;
        labelled += label != nullptr;
    }
    int32_t shape[2] = {int32_t(labelled), 2};
    Array* labels = new_array(BOXED, 2 * labelled, 2, shape);
    if (!labels) return false;
    for (int64_t i = 0, k = 0; i < n; ++i) {
        if (!box_atoms(names)[i]) continue;
        Array* index = scalar_int(int32_t(i));
        if (!index) return false;
        box_atoms(labels)[2 * k] = box_atoms(names)[i];
        box_atoms(labels)[2 * k + 1] = index;
        ++k;
    }
    *lines_out = lines;
    *labels_out = labels;
    *text_out = text_table(t, texts);
    return *text_out != nullptr;
}

// ---- running ----------------------------------------------------------------------------

// The failing line of a definition: its number and text, after the message already written.
// The error is cleared so that an enclosing definition reports its own line in turn; a
// break stays pending once the line is written, so that no caller carries on computing
// after an interrupt (each enclosing definition still reports its line).
void report_line(Array* text, int64_t i) {
    bool interrupted = pending_error == BREAK;
    clear_error();
    char number[32];
    std::snprintf(number, sizeof number, "[%lld] ", static_cast<long long>(i));
    write_text(number);
    if (!text || text->type != CHAR || text->rank != 2 || i >= text->shape[0]) {
        write_char('\n');
        if (interrupted) pending_error = BREAK;
        return;
    }
    Mark m = temp_mark();
    int64_t width = text->shape[1];
    Array* row = string_noun(width, char_atoms(text) + i * width);
    if (!display_result(row)) {
        interrupted = interrupted || pending_error == BREAK;
        clear_error();
    }
    pop_to(m);
    if (interrupted) pending_error = BREAK;
}

// ---- local tables ------------------------------------------------------------------------
// A run's table comes from a small pool of emptied tables when one is there. Pooled tables
// hold only their own count (their TempStack entries went with the pops of the runs that
// made them); the pool is emptied, and its tables freed, when the outermost run ends, so
// no line keeps a table beyond its end.

constexpr int POOL_LIMIT = 32;
static Array* table_pool[POOL_LIMIT];
static int pooled;
int explicit_runs;  // explicit runs in progress

Array* acquire_table() {
    if (pooled) return table_pool[--pooled];
    return new_symbol_table(LOCAL_SLOTS);
}

// Releases every name and value of a finished run's table and pools it (or drops it).
// Only the slots marked as named during the run can hold anything: the table was empty
// when the run took it, and every store of a new name into it marks its slot.
static_assert(LOCAL_SLOTS <= 64);
static void retire_table(Array* table, uint64_t marks) {
    Array** slots = box_atoms(table);
#ifdef ZU_DEBUG
    for (int s = 0; s < table->atoms; ++s)
        zu_assert((marks >> s & 1) || (!slots[2 * s] && !slots[2 * s + 1]));
#endif
    while (marks) {
        Array** slot = slots + 2 * __builtin_ctzll(marks);
        marks &= marks - 1;
        release_deep(slot[0]);
        release_deep(slot[1]);
        slot[0] = slot[1] = nullptr;
    }
    if (pooled < POOL_LIMIT) table_pool[pooled++] = table;
    else release(table);
}

// ---- suites ------------------------------------------------------------------------------
// While lines run in order, $. holds the INT list i, i+1, ..., n-1. Those lists are made once
// for each (i, n) of small definitions and kept until the outermost run ends, with the
// table pool. Taking one polls for a break and a pending error as making it would, so a
// loop of lines that allocate nothing still stops on an interrupt.

constexpr int TAIL_LIMIT = 32;
static Array* tails[TAIL_LIMIT + 1][TAIL_LIMIT + 1];  // [n][i]

// The list i, i+1, ..., n-1 (empty when i is n); kept when n is small. Null after an error.
Array* tail_list(int64_t i, int64_t n) {
    if (n > TAIL_LIMIT) return int_range(n - i, int32_t(i), 1);
    if (!poll_break()) return nullptr;
    Array*& t = tails[n][i];
    if (!t) {
        Array* r = int_range(n - i, int32_t(i), 1);
        if (!r) return nullptr;
        add_ref_deep(r);  // the cache's own hold; the TempStack entry goes with the next pop
        t = r;
    }
    return t;
}

static bool is_kept_tail(Array* t, int64_t i, int64_t n) {
    return n <= TAIL_LIMIT && i >= 0 && i <= n && tails[n][i] == t;
}

static void drain_pool() {
    while (pooled) release(table_pool[--pooled]);
    for (auto& row : tails) {
        for (Array*& t : row) {
            release(t);  // INT lists: no references inside
            t = nullptr;
        }
    }
    forget_named_references();
    reuse_named_references = false;
}

static inline Array*& name_slot(Array* table, int s) { return box_atoms(table)[2 * s]; }
static inline Array*& value_slot(Array* table, int s) { return box_atoms(table)[2 * s + 1]; }

// Binds a value to a name in a table that has room: in place when the name has a slot
// there (bound, or erased locally), in its empty slot otherwise. room is false when the
// table may be near full, and assign (with its full-table check) does the work.
bool bind_local(Array* name, Array* value, Array* table, bool room) {
    int s = find_slot(name, table, false);
    if (s >= 0 && (name_slot(table, s) || room)) {
        add_ref_deep(value);
        if (name_slot(table, s)) {
            release_deep(value_slot(table, s));
        } else {
            add_ref_deep(name);
            name_slot(table, s) = name;
            if (table == slot_marks.table) slot_marks.slots |= uint64_t(1) << s;
        }
        value_slot(table, s) = value;
        return true;
    }
    return assign(name, value, table) != nullptr;
}

// True when slot s of the table is the one of $. (a line may have moved it).
static bool is_suite_slot(Array* table, int s) {
    Array* name = name_slot(table, s);
    return name && name->atoms == 1 && atoms_of(name)[0] == ID_SUITE;
}

// The value of $. in the table; slot is where it was last found, tried first.
static Array* suite_value(Array* table, int* slot) {
    if (!is_suite_slot(table, *slot)) {
        *slot = find_slot(suite_name(), table, false);
        if (*slot < 0) return nullptr;
    }
    return value_slot(table, *slot);
}

// The rest of the suite after its first item, as the INT list $. holds while a line runs.
static Array* suite_rest(const int32_t* s, int64_t n) {
    Array* r = new_array(INT, n > 0 ? n - 1 : 0, 1, nullptr);
    if (r && n > 1) std::memcpy(int_atoms(r), s + 1, size_t(n - 1) * 4);
    return r;
}

// Where the suite s that a line left sends the run (see explicit.h). An empty suite
// ends the run; a suite that is not numeric is "domain error", one of rank over 1 "defn
// error"; a first item out of range ends the run.
int64_t next_line_of(Array* s, int64_t n, int64_t* from, Array** rest, Mark loop) {
    *rest = nullptr;
    if (!s || s == mark || s->atoms == 0) return -1;
    if (!(s->type & NUMERIC)) {
        signal_error(DOMAIN_ERROR);
        return -2;
    }
    if (s->rank > 1) {
        signal_error(DEFN_ERROR);
        return -2;
    }
    Array* t = to_int(s);
    if (!t) return -2;
    int64_t next = int_atoms(t)[0];
    if (next < 0 || next >= n) return -1;
    // A kept list needs no entry of its own; t may be a temporary, so it is read first.
    if (is_kept_tail(t, next, n) || t->atoms <= 1) {
        *from = t->atoms <= 1 ? n : next + 1;
    } else {
        *from = -1;
        *rest = keep_result(suite_rest(int_atoms(t), t->atoms), loop);
        if (!*rest) return -2;
    }
    return next;
}

// Lines from line i on, with $. bound to rest before each line, the first excepted when
// it is resumed (its stack is already partly reduced and $. already bound); then the end
// of the run: the table goes, the caller's names come back, and the result is a deep copy
// of the last line's value. Null after a failing line (reported and cleared when reports
// are on) or a bad suite (error pending).
Array* continue_run(ExplicitRun& run, Array* table, int64_t i, Array* rest, Mark loop,
                    const ResumedLine* resumed) {
    Array* r = nullptr;
    int suite_slot = 0;
    for (bool first = true; rest; first = false) {
        // $. keeps its slot unless a line failed to reassign it; then assign finds room.
        if (!first && is_suite_slot(table, suite_slot)) {
            add_ref_deep(rest);
            release_deep(value_slot(table, suite_slot));
            value_slot(table, suite_slot) = rest;
        } else if (!first && !bind_local(suite_name(), rest, table, false)) {
            break;
        }
        Array* queue = box_atoms(run.lines)[i];
        r = first && resumed ? parse_from(queue, resumed->next, resumed->entries, resumed->count)
                             : parse(queue);
        if (!r && report_errors) {
            report_line(run.text, i);
            break;
        }
        // The next line is the first item of $. as the line left it. Values of earlier
        // lines go; r is not needed once another line runs.
        int64_t from;
        int64_t next = next_line_of(suite_value(table, &suite_slot), run.n, &from, &rest, loop);
        if (next == -2) r = nullptr;
        if (next < 0) break;
        i = next;
        if (from >= 0) {
            pop_to(loop);
            rest = tail_list(from, run.n);
        }
    }
    // Nothing of the result may share storage with the table or the body's tokens.
    Array* result = !r ? nullptr : has_refs(r) ? deep_copy(r) : copy_array(r);
    retire_table(table, slot_marks.slots);
    slot_marks = run.caller_marks;  // (the run's scope gives the caller's table back)
    assignment_last = false;
    result = keep_result(result, run.start);
    end_explicit_run();
    return result;
}

void end_outermost_run() { drain_pool(); }

// The executor of every explicit entity through the parser. x is null in a monad, y null
// in an adverb. The dyad body runs when both are given to a verb, the monad body otherwise.
Array* run_with_table(Array* x, Array* y, Array* self) {
    if (!y && !x) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* record = function_of(self);
    bool dyadic = x && y && self->type == VERB;
    Array* body = record->h;
    ExplicitRun run;
    run.self = self;
    run.dyadic = dyadic;
    run.lines = box_atoms(body)[dyadic ? DYAD_LINES : MONAD_LINES];
    run.labels = box_atoms(body)[dyadic ? DYAD_LABELS : MONAD_LABELS];
    run.text = dyadic ? record->g : record->f;
    run.n = run.lines->atoms;
    if (run.n == 0) return signal_error(DOMAIN_ERROR);
    int64_t n = run.n;

    run.start = temp_mark();
    Array* table = acquire_table();
    if (!table) return nullptr;
    run.caller_marks = slot_marks;
    call_context.local_symbols = table;
    slot_marks = {table, 0};
    begin_explicit_run();
    bool bound = true;
    // Labels first, so the first line may already jump to any of them.
    Array* labels = run.labels;
    int64_t label_count = labels->atoms / 2;
    for (int64_t k = 0; bound && k < label_count; ++k) {
        int32_t i = int_atoms(box_atoms(labels)[2 * k + 1])[0];
        bound = assign(box_atoms(labels)[2 * k], tail_list(i, n), table) != nullptr;
    }
    // x. y. and $. join at most label_count names: room while that stays below the limit.
    bool room = label_count + 4 < LOCAL_SLOTS;
    if (bound && x) bound = bind_local(x_name(), x, table, room);
    if (bound && y) bound = bind_local(y_name(), y, table, room);
    Array* rest = bound ? tail_list(1, n) : nullptr;
    if (rest && !bind_local(suite_name(), rest, table, room)) rest = nullptr;
    Mark loop = temp_mark();
    return continue_run(run, table, 0, rest, loop, nullptr);
}

static Array* run(Array* x, Array* y, Array* self) {
    CallScope scope;
    return run_with_table(x, y, self);
}

// Explicit verbs run through the values of the compiled runner, which also checks that
// the result is a noun.
static Array* explicit_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    Value vy = array_value(y), r;
    return run_values(self, nullptr, &vy, &r) ? array_of(r) : nullptr;
}

static Array* explicit_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Value vx = array_value(x), vy = array_value(y), r;
    return run_values(self, &vx, &vy, &r) ? array_of(r) : nullptr;
}

bool is_explicit_valence(Array* v, bool dyadic) {
    if (v->type != VERB) return false;
    return dyadic ? function_of(v)->dyad == explicit_dyad : function_of(v)->monad == explicit_monad;
}

// u adverb: the body with x. = u.
static Array* explicit_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    return run(u, nullptr, self);
}

// u conjunction v: the body with x. = u and y. = v.
static Array* explicit_conjunction_run(Array* u, Array* v, Array* self) {
    if (!u || !v) return nullptr;
    return run(u, v, self);
}

// The monad of u : v is u's monad, the dyad v's dyad; each verb checks its own ranks.
static Array* verb_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* u = function_of(self)->f;
    return function_of(u)->monad(y, u);
}

static Array* verb_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Array* v = function_of(self)->g;
    return function_of(v)->dyad(x, y, v);
}

// ---- : ----------------------------------------------------------------------------------
// m : n. Texts (a CHAR list or table, or a BOXED list of lines) make explicit bodies, the
// monad's from m and the dyad's from n; a verb on either side gives that valence; a
// number n makes an adverb (1) or a conjunction (2) from the body m. rank error: n a
// numeric non-scalar, a text of too high rank; domain error: n another number, a text
// operand neither CHAR nor BOXED; the word-formation error of any line. The numbers 11
// 12 20 21 22 ask for the tacit translation of the body.
Array* explicit_conjunction(Array* m, Array* n, Array*) {
    if (!m || !n) return nullptr;
    Mark mark_at_entry = temp_mark();
    int kind = 0;  // 0 a verb, 1 an adverb, 2 a conjunction
    if (is_numeric(n) && n->atoms) {
        Array* k = to_int(n);
        if (!k) return keep_result(nullptr, mark_at_entry);
        if (k->rank) return keep_result(signal_error(RANK_ERROR), mark_at_entry);
        int32_t v = int_atoms(k)[0];
        if (v == 11 || v == 12 || v == 20 || v == 21 || v == 22)
            return keep_result(tacit_definition(m, v), mark_at_entry);
        if (v == 0 && is_numeric(m) && m->atoms)  // 3 : 0, the body on the lines that follow
            return keep_result(definition_from_lines(m), mark_at_entry);
        if (v != 1 && v != 2) return keep_result(signal_error(DOMAIN_ERROR), mark_at_entry);
        kind = v;
    }
    Array* body[BODY_PARTS] = {empty, empty, empty, empty, empty, empty};
    Array* f = m;
    Array* g = n;
    if (is_noun(m)) {
        if (m->atoms && m->type != CHAR && m->type != BOXED)
            return keep_result(signal_error(m->rank > (m->type == CHAR ? 2 : 1) ? RANK_ERROR : DOMAIN_ERROR),
                               mark_at_entry);
        if (!compile_body(m, &body[MONAD_LINES], &body[MONAD_LABELS], &f))
            return keep_result(nullptr, mark_at_entry);
    } else if (m->type != VERB) {
        return keep_result(signal_error(DOMAIN_ERROR), mark_at_entry);
    }
    if (kind == 0 && is_noun(n)) {
        if (n->atoms && n->type != CHAR && n->type != BOXED)
            return keep_result(signal_error(n->rank > 1 ? RANK_ERROR : DOMAIN_ERROR), mark_at_entry);
        if (!compile_body(n, &body[DYAD_LINES], &body[DYAD_LABELS], &g))
            return keep_result(nullptr, mark_at_entry);
    } else if (kind == 0 && n->type != VERB) {
        return keep_result(signal_error(DOMAIN_ERROR), mark_at_entry);
    }
    if (kind == 0) {
        body[MONAD_CODE] = new_code_block(body[MONAD_LINES]);
        body[DYAD_CODE] = new_code_block(body[DYAD_LINES]);
        if (!body[MONAD_CODE] || !body[DYAD_CODE]) return keep_result(nullptr, mark_at_entry);
    }
    Array* h = new_array(BOXED, BODY_PARTS, 1, nullptr);
    if (!h) return keep_result(nullptr, mark_at_entry);
    std::memcpy(box_atoms(h), body, sizeof body);
    Array* r;
    if (kind == 1) {
        r = make_function({.id = ID_EXPLICIT, .type = ADVERB, .monad = explicit_adverb, .f = f,
                           .g = g, .h = h});
    } else if (kind == 2) {
        r = make_function({.id = ID_EXPLICIT, .type = CONJUNCTION, .dyad = explicit_conjunction_run,
                           .f = f, .g = g, .h = h});
    } else {
        bool monad_verb = m->type == VERB, dyad_verb = n->type == VERB;
        r = make_function({.id = ID_EXPLICIT, .type = VERB,
                           .monad = monad_verb ? verb_monad : explicit_monad,
                           .dyad = dyad_verb ? verb_dyad : explicit_dyad, .f = f, .g = g, .h = h,
                           .mrank = monad_verb ? mrank_of(m) : UNBOUNDED,
                           .lrank = dyad_verb ? lrank_of(n) : UNBOUNDED,
                           .rrank = dyad_verb ? rrank_of(n) : UNBOUNDED});
    }
    return keep_result(r, mark_at_entry);
}

}  // namespace zu
