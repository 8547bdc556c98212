// operators/tacit.cpp: tacit translation of one-line explicit bodies. The sentence is
// parsed once, with the parser's 13 patterns, on pairs (value, translation): parts that do
// not depend on the arguments are computed at once, parts that do become forks, bonds and
// compositions (verbs) or trains of operators over operand markers (adverbs, conjunctions).
// Whatever cannot be expressed so makes the explicit definition of the same text instead.
#include "operators/tacit.h"
#include <cstring>
#include <memory>
#include <new>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "exec/reduce.h"
#include "operators/compose.h"
#include "operators/explicit.h"
#include "operators/gerund.h"
#include "words/words.h"

namespace zu {

// The roles the translator gives some primitives: [. and ]. stand for x. and y. in a
// translated adverb or conjunction, [: for an adverb's operand, and \ follows the gerund of
// a translated train.
constexpr uint8_t ID_LEFT_MARKER = ID_LEFT_OPERAND;
constexpr uint8_t ID_OPERAND = ID_LEFT_CAP;
constexpr uint8_t ID_RIGHT_MARKER = ID_RIGHT_OPERAND;
constexpr uint8_t ID_TRAIN_ADVERB = ID_PREFIX;

// ---- records and markers ----------------------------------------------------------------

static bool is_verb(const Array* a) { return a && a->type == VERB; }

// True when a is the bare primitive id, record field for field as token_for makes it.
static bool is_primitive(Array* a, uint8_t id) {
    if (!is_part_of_speech(a)) return false;
    const PrimitiveRow& row = row_of_id(id);
    FunctionRecord* r = function_of(a);
    return a->type == row.kind && r->id == id && r->monad == row.monad && r->dyad == row.dyad &&
           !r->f && !r->g && !r->h && r->extra == 0 && r->mrank == row.mrank &&
           r->lrank == row.lrank && r->rrank == row.rrank;
}

// u [: is u. The operand of an adverb stands in its translation as this adverb, which is
// spelled [: and passes its operand on, so trains that hold it apply as written.
static Array* pass_operand(Array* u, Array*) { return u; }

Array* operand_marker() {
    return make_function({.id = ID_OPERAND, .type = ADVERB, .monad = pass_operand});
}

static bool is_operand_marker(Array* a) {
    if (!a || a->type != ADVERB) return false;
    FunctionRecord* r = function_of(a);
    return r->id == ID_OPERAND && r->monad == pass_operand && r->dyad == domain_error_dyad &&
           !r->f && !r->g && !r->h && r->extra == 0 && !r->mrank && !r->lrank && !r->rrank;
}

static bool is_left_marker(Array* a) { return is_primitive(a, ID_LEFT_MARKER); }
static bool is_right_marker(Array* a) { return is_primitive(a, ID_RIGHT_MARKER); }

static bool is_train2(Array* a) { return is_part_of_speech(a) && id_of(a) == ID_TRAIN2; }
static bool is_train3(Array* a) { return is_part_of_speech(a) && id_of(a) == ID_TRAIN3; }

// The entity the parser makes of the sentence e[0] ... e[n-1] (a bident or a train).
static Array* parse_entities(Array* const* e, int n) {
    for (int i = 0; i < n; ++i)
        if (!e[i]) return nullptr;
    Mark m = temp_mark();
    Array* queue = new_array(BOXED, n + 5, 1, nullptr);
    if (!queue) return nullptr;
    Array** words = box_atoms(queue);
    words[0] = mark;
    for (int i = 0; i < n; ++i) words[1 + i] = e[i];
    for (int i = 0; i < 4; ++i) words[1 + n + i] = mark;
    bool saved = assignment_last;
    Array* t = parse(queue);
    assignment_last = saved;
    if (t && !is_part_of_speech(t)) t = signal_error(SYSTEM_ERROR);
    return keep_result(t, m);
}

// A conjunction with one operand, in sentence order: C n or n C. An adverb.
static Array* bident_of(Array* a, Array* b) {
    if (!a || !b) return nullptr;
    bool right = a->type == CONJUNCTION && (is_noun(b) || is_verb(b));
    bool left = b->type == CONJUNCTION && (is_noun(a) || is_verb(a));
    if (!right && !left) return signal_error(DOMAIN_ERROR);
    Array* e[2] = {a, b};
    return parse_entities(e, 2);
}

// The constant adverb ]. v: gives v for any operand.
static Array* constant_adverb(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    return keep_result(bident_of(token_for(ID_RIGHT_MARKER), v), m);
}

// ---- combine and combine3 ------------------------------------------------------------------

// The items a gerund gets from one operand of the tie: a verb or a scalar one, a list its
// items.
static int64_t tie_items(Array* a) {
    if (!is_noun(a) || a->rank == 0) return 1;
    return a->shape[0];
}

// A bident of the tie: the given operand in *given, and whether it is the left one.
static bool tie_bident(Array* a, Array** given, bool* left) {
    if (!is_part_of_speech(a) || id_of(a) != ID_BIDENT) return false;
    FunctionRecord* r = function_of(a);
    if (is_primitive(r->g, ID_TIE)) {
        *given = r->f;
        *left = true;
        return true;
    }
    if (is_primitive(r->f, ID_TIE)) {
        *given = r->g;
        *left = false;
        return true;
    }
    return false;
}

// t ending in X \ (X a bident of the tie, P the element before X or null) followed by the
// adverb Y \ (Y the tie with its left operand m2 given): the gerund tied by X grows by m2
// in front and one train is made, not a train of a train. The two agree only when the
// inner gerund has an odd number of items (trains group verbs in threes from the right, so
// a gerund of even length would start with a hook): otherwise null, no error.
static Array* merge_ties(Array* t, Array* a) {
    Array* p = nullptr;
    Array* x;
    if (is_train2(t)) {
        x = function_of(t)->f;
        if (!is_primitive(function_of(t)->g, ID_TRAIN_ADVERB)) return nullptr;
    } else if (is_train3(t)) {
        p = function_of(t)->f;
        x = function_of(t)->g;
        if (!is_primitive(function_of(t)->h, ID_TRAIN_ADVERB)) return nullptr;
    } else {
        return nullptr;
    }
    if (!is_train2(a) || !is_primitive(function_of(a)->g, ID_TRAIN_ADVERB)) return nullptr;
    Array* y = function_of(a)->f;
    Array *m1_or_n, *m2;
    bool x_left, y_left;
    if (!tie_bident(x, &m1_or_n, &x_left) || !tie_bident(y, &m2, &y_left) || !y_left) return nullptr;
    if (tie_items(m1_or_n) % 2 != 0) return nullptr;  // u`n and m1`u of even length
    Array* backslash = function_of(a)->g;
    Mark m = temp_mark();
    Array* r;
    if (!x_left) {
        // ` n: the train of m2`u`n
        Array* front = p ? modifier_train(p, x, nullptr) : x;
        r = modifier_train(front, y, backslash);
    } else {
        // m1 `: the ties merge into the gerund m2`m1, tied once more to the operand
        Array* merged = bident_of(tie(m2, m1_or_n, nullptr), token_for(ID_TIE));
        r = p ? modifier_train(p, merged, backslash) : modifier_train(merged, backslash, nullptr);
    }
    return keep_result(r, m);
}

// t A: the expression t followed by the adverb A (the train t A), simplified so that
// markers stay in front and ties of gerunds merge.
Array* combine(Array* t, Array* a) {
    if (!t || !a) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    if (is_train2(t) && (is_left_marker(function_of(t)->f) || is_right_marker(function_of(t)->f))) {
        // ([. X) A is [. (X A): the marker stays in front
        Array* inner = combine(function_of(t)->g, a);
        return keep_result(modifier_train(function_of(t)->f, inner, nullptr), m);
    }
    if (is_operand_marker(t) && a->type == ADVERB) return a;
    if (is_operand_marker(a)) return t;
    if (Array* merged = merge_ties(t, a)) return keep_result(merged, m);
    if (error_pending()) return keep_result(nullptr, m);
    if (is_train2(a) && function_of(a)->f->type == ADVERB && function_of(a)->g->type == ADVERB)
        return keep_result(modifier_train(t, function_of(a)->f, function_of(a)->g), m);
    return keep_result(modifier_train(t, a, nullptr), m);
}

// l C r: the expressions of both operands of the conjunction C joined.
Array* combine3(Array* l, Array* c, Array* r, bool conjunction_request) {
    if (!l || !c || !r) return nullptr;
    Mark m = temp_mark();
    if (conjunction_request) {
        if (is_left_marker(l) && is_right_marker(r)) return c;
        // ([. X) stands for X applied to the left operand, (]. X) for X applied to the right
        // one: in the train l C r that is where X is applied anyway.
        if (is_train2(l) && is_left_marker(function_of(l)->f)) l = function_of(l)->g;
        if (is_train2(r) && is_right_marker(function_of(r)->f)) r = function_of(r)->g;
        return keep_result(modifier_train(l, c, r), m);
    }
    // u (l C [:) is (u l) C u; otherwise u ([: (l C r)) is (u l) C (u r)
    if (l->type == ADVERB && is_operand_marker(r)) return keep_result(combine(l, c), m);
    Array* inner = modifier_train(l, c, r);
    return keep_result(modifier_train(operand_marker(), inner, nullptr), m);
}

// ---- the translation parse ---------------------------------------------------------------------

namespace {

enum Request { VERB_REQUEST, ADVERB_REQUEST, CONJUNCTION_REQUEST };

using namespace sentence;

// A stack entry: what the parser would hold, and the tacit entity that computes it from
// the arguments (null when it does not depend on them).
struct Entry {
    Array* value;
    Array* translation;
};

struct Translation {
    Request request;
    Array* table;            // the fresh local table the sentence's =. assigns into
    bool gave_up;            // a construction without a tacit form was met
    Array** names;           // the names that stand for arguments, then assigned names
    Array** replacements;    // what each name stands for (null: only its value)
    int64_t name_count;
};

}  // namespace

static bool is_argument_name(Array* word, uint8_t id) {
    return word->type == NAME && word->atoms == 1 && atoms_of(word)[0] == id;
}

// A value computed from placeholders only stands in for what the operands will give: when
// the placeholder cannot take the operand's part, the computation fails quietly and the
// translation gives up (the explicit definition then runs the text as written).
namespace {
struct QuietScope {
    bool saved;
    explicit QuietScope(bool quiet) : saved(report_errors) {
        if (quiet) report_errors = false;
    }
    ~QuietScope() { report_errors = saved; }
};
}  // namespace

// The entry an action on placeholders gives: its failure (a break aside) is no error of
// the definition, only the sign that the translation must give up.

static Entry settled(Translation& tr, Array* value, Array* translation, bool placeholder) {
    if (!placeholder) return {value, nullptr};
    if (value && translation) return {value, translation};
    if (error_pending() && pending_error != BREAK) {
        clear_error();
        tr.gave_up = true;
    }
    return {nullptr, nullptr};
}

static Entry give_up(Translation& tr) {
    tr.gave_up = true;
    return {nullptr, nullptr};
}

// The gerund-and-train expression of a fork f g h (n 3) or a hook f g (n 2) with at least
// one operand-dependent part: each part's expression (its translation, or the constant
// adverb ]. v of its value) tied to the next, and the train of the gerund made by \.
static Array* train_expression(Translation& tr, const Entry* parts, int n) {
    bool conjunction = tr.request == CONJUNCTION_REQUEST;
    Array* e[3];
    for (int i = 0; i < n; ++i) {
        e[i] = parts[i].translation ? parts[i].translation : constant_adverb(parts[i].value);
        if (!e[i]) return nullptr;
    }
    Array* tie_token = token_for(ID_TIE);
    Array* joined = combine3(e[0], tie_token, e[1], conjunction);
    if (n == 3) joined = combine3(joined, tie_token, e[2], conjunction);
    return combine(joined, token_for(ID_TRAIN_ADVERB));
}

// Monad (v on y) and dyad (x v y) of a verb translation: a part that depends on the
// arguments is composed ((v&y)@tx, (x&v)@ty, v@ty) or forked (tx v ty).
static Entry verb_application(Translation& tr, Entry x, Entry v, Entry y, bool dyadic) {
    if (v.translation) return give_up(tr);
    Array* tx = dyadic ? x.translation : nullptr;
    Array* ty = y.translation;
    if (!tx && !ty) return {apply_in_sentence(dyadic ? x.value : nullptr, y.value, v.value), nullptr};
    Array* t;
    if (!dyadic) t = atop(v.value, ty, nullptr);
    else if (tx && ty) t = fork(tx, v.value, ty);
    else if (tx) t = atop(bond(v.value, y.value, nullptr), tx, nullptr);
    else t = atop(bond(x.value, v.value, nullptr), ty, nullptr);
    return {t ? one : nullptr, t};
}

// The action of a rule on entries e[1] to e[4].
static Entry run_action(Translation& tr, Action action, const Entry* e) {
    bool operators = tr.request != VERB_REQUEST;
    switch (action) {
    case MONAD:
    case MONAD_LATER:
    case DYAD: {
        Entry x{nullptr, nullptr}, v{nullptr, nullptr}, y{nullptr, nullptr};
        bool dyadic = action == DYAD;
        if (action == MONAD) v = e[2], y = e[3];
        else if (action == MONAD_LATER) v = e[3], y = e[4];
        else x = e[2], v = e[3], y = e[4];
        if (!operators) return verb_application(tr, x, v, y, dyadic);
        // Operators: a noun that depends on the operands has no tacit form.
        if (x.translation || v.translation || y.translation) return give_up(tr);
        return {apply_in_sentence(x.value, y.value, v.value), nullptr};
    }
    case ADVERB_RULE: {
        Entry u = e[2], a = e[3];
        if (a.translation || (u.translation && !operators)) return give_up(tr);
        bool placeholder = u.translation != nullptr;
        Array *value, *t = nullptr;
        {
            QuietScope quiet(placeholder);
            value = apply_adverb(u.value, a.value);
            if (value && placeholder) t = combine(u.translation, a.value);
        }
        return settled(tr, value, t, placeholder);
    }
    case CONJUNCTION_RULE: {
        Entry l = e[2], c = e[3], r = e[4];
        bool placeholder = l.translation || r.translation;
        if (c.translation || (placeholder && !operators)) return give_up(tr);
        Array *value, *t = nullptr;
        {
            QuietScope quiet(placeholder);
            value = apply_conjunction(l.value, r.value, c.value);
            if (!value || !placeholder) {
                // nothing to translate
            } else if (l.translation && r.translation) {
                t = combine3(l.translation, c.value, r.translation,
                             tr.request == CONJUNCTION_REQUEST);
            } else if (r.translation) {
                t = combine(r.translation, bident_of(l.value, c.value));
            } else {
                t = combine(l.translation, bident_of(c.value, r.value));
            }
        }
        return settled(tr, value, t, placeholder);
    }
    case FORK:
    case HOOK: {
        int n = action == FORK ? 3 : 2;
        const Entry* parts = e + 2;
        bool placeholder = false;
        for (int i = 0; i < n; ++i) placeholder |= parts[i].translation != nullptr;
        if (placeholder && !operators) return give_up(tr);
        Array *value, *t = nullptr;
        {
            QuietScope quiet(placeholder);
            value = n == 3 ? fork(parts[0].value, parts[1].value, parts[2].value)
                           : hook(parts[0].value, parts[1].value);
            if (value && placeholder) t = train_expression(tr, parts, n);
        }
        return settled(tr, value, t, placeholder);
    }
    case TRAIN3:
    case TRAIN2:
    case BIDENT:
    case BIDENT_LEFT: {
        int n = action == TRAIN3 ? 3 : 2;
        for (int i = 0; i < n; ++i)
            if (e[2 + i].translation) return give_up(tr);
        if (action == TRAIN3) return {modifier_train(e[2].value, e[3].value, e[4].value), nullptr};
        if (action == TRAIN2) return {modifier_train(e[2].value, e[3].value, nullptr), nullptr};
        return {bident_of(e[2].value, e[3].value), nullptr};
    }
    case IS: {
        Array* target = e[1].value;
        bool local = int_atoms(e[2].value)[0] == 1;
        Entry v = e[3];
        if (target->type != NAME) return give_up(tr);  // a multiple assignment
        // A global name must not receive a placeholder: the explicit definition assigns
        // the real value every time it runs.
        if (!local && v.translation) return give_up(tr);
        if (!assign(target, v.value, local ? tr.table : global_symbols)) return {nullptr, nullptr};
        tr.names[tr.name_count] = target;
        tr.replacements[tr.name_count++] = v.translation;
        return v;
    }
    case PAREN: return e[2];
    }
    return {nullptr, nullptr};
}

// The entry of a word moved onto the stack. Names that stand for arguments (or were
// assigned earlier in the sentence) bring their replacement as translation. A name bound
// in the translation's own table gives its value, since that table is gone when the
// result runs; other names are evoked as the parser does.
static Entry stacked_entry(Translation& tr, Array* word, Array* top) {
    if (word->type != NAME || top->type == ASSIGN) return {word, nullptr};
    Array* translation = nullptr;
    for (int64_t i = tr.name_count - 1; i >= 0; --i) {
        if (same_name(tr.names[i], word)) {
            translation = tr.replacements[i];
            break;
        }
    }
    Array* value;
    if (is_argument_name(word, ID_X) || is_argument_name(word, ID_Y)) {
        value = hold_value(value_or_error(word));
    } else {
        Array* local = lookup(word, tr.table);
        value = local && local != mark ? hold_value(local) : named_reference(word);
    }
    return {value, translation};
}

namespace {
// The translation's walk of the sentence: the actions of the translation, the words
// moved on with their replacements. Entry k of the stack is top[-k].
struct TranslationWalk {
    Translation& tr;
    Array** words;
    int64_t next;  // the word moved on next, -1 when none is left
    static int bit(const Entry& e) { return __builtin_ctz(e.value->type); }
    bool act(const Rule& rule, Entry* top, Entry& result) {
        const Entry e[5] = {{nullptr, nullptr}, top[-1], top[-2], top[-3], top[-4]};
        result = run_action(tr, rule.action, e);
        return !tr.gave_up && result.value;
    }
    int shift(Entry* top, Entry& entry) {
        if (next < 0) return 0;
        entry = stacked_entry(tr, words[next--], top[-1].value);
        return entry.value ? 1 : -1;
    }
};
}  // namespace

// Runs the translation parse over the token queue. Returns the final entry (value null
// after an error or when the translation gave up).
static Entry translation_parse(Translation& tr, Array* queue) {
    Array** words = box_atoms(queue);
    int64_t next = queue->atoms - 5;  // the last token; the leading mark is word 0
    int64_t room = queue->atoms;      // never more entries than words and four marks
    StackRoom<Entry> stack_room;
    Entry* stack = stack_room.get(room);
    std::unique_ptr<Array*[]> lists(new (std::nothrow) Array*[size_t(2 * room)]);
    if (!stack || !lists) {
        signal_error(WS_FULL);
        return {nullptr, nullptr};
    }
    tr.names = lists.get();
    tr.replacements = lists.get() + room;
    tr.name_count = 0;
    // The argument names first; at most two, and a sentence assigns fewer names than it
    // has words less two.
    if (tr.request == VERB_REQUEST) {
        tr.names[0] = name_scalar(ID_X), tr.replacements[0] = token_for(ID_LEFT);
        tr.names[1] = name_scalar(ID_Y), tr.replacements[1] = token_for(ID_RIGHT);
        tr.name_count = 2;
    } else if (tr.request == ADVERB_REQUEST) {
        tr.names[0] = name_scalar(ID_X), tr.replacements[0] = operand_marker();
        tr.name_count = 1;
    } else {
        tr.names[0] = name_scalar(ID_X), tr.replacements[0] = token_for(ID_LEFT_MARKER);
        tr.names[1] = name_scalar(ID_Y), tr.replacements[1] = token_for(ID_RIGHT_MARKER);
        tr.name_count = 2;
    }
    for (int64_t i = 0; i < tr.name_count; ++i)
        if (!tr.names[i] || !tr.replacements[i]) return {nullptr, nullptr};

    int64_t depth = 0;
    for (int i = 0; i < 4; ++i) stack[depth++] = {mark, nullptr};
    TranslationWalk walk{tr, words, next};
    if (!reduce(walk, stack, depth)) return {nullptr, nullptr};
    uint32_t wanted = tr.request == VERB_REQUEST ? uint32_t(NOUN) : OPERAND;
    Entry* value = sentence_value(walk, stack, depth, wanted);
    if (!value) {
        signal_error(SYNTAX_ERROR);
        return {nullptr, nullptr};
    }
    return *value;
}

// ---- the entry points ----------------------------------------------------------------------

// The token queue of a text, or null after "domain error", "rank error" or the error of
// word formation.
static Array* queue_of_text(Array* text) {
    if (!text) return nullptr;
    if (!is_noun(text) || text->type != CHAR) return signal_error(DOMAIN_ERROR);
    if (text->rank > 1) return signal_error(RANK_ERROR);
    Array* line = text;
    if (text->rank == 0) {
        line = string_noun(1, char_atoms(text));
        if (!line) return nullptr;
    }
    return tokenize(form_words(line), line);
}

static bool has_word(Array* queue, uint8_t id) {
    for (int32_t i = 0; i < queue->atoms; ++i)
        if (is_argument_name(box_atoms(queue)[i], id)) return true;
    return false;
}

// The explicit definition of the text, made when the translation gives up.
static Array* explicit_instead(Request request, Array* text, Array* queue) {
    if (request == ADVERB_REQUEST) return explicit_conjunction(text, one, nullptr);
    if (request == CONJUNCTION_REQUEST) return explicit_conjunction(text, two, nullptr);
    Array* nothing = string_noun(0, "");
    if (has_word(queue, ID_X)) return explicit_conjunction(nothing, text, nullptr);
    return explicit_conjunction(text, nothing, nullptr);
}

// What the translation of a sentence whose value does not depend on the arguments gives:
// the verb v"_, the adverb ]. v, or the conjunction [. (]. v) (u [. v is u, and u ]. w
// is w, so u ([. (]. v)) w is v).
static Array* constant_result(Request request, Array* v) {
    if (request == VERB_REQUEST) return rank_conjunction(v, infinity, nullptr);
    Array* adverb = constant_adverb(v);
    if (request == ADVERB_REQUEST) return adverb;
    return modifier_train(token_for(ID_LEFT_MARKER), adverb, nullptr);
}

// True when the sentence applies $:. What $: stands for is the definition being made,
// which does not exist while the sentence is translated: such a text has no tacit form.
static bool has_self_reference(Array* queue) {
    for (int64_t i = 0; i < queue->atoms; ++i) {
        Array* w = box_atoms(queue)[i];
        if (w->type == VERB && id_of(w) == ID_SELF) return true;
    }
    return false;
}

static Array* translate(Request request, Array* text, Array* queue) {
    if (!queue) return nullptr;
    if (has_self_reference(queue)) return explicit_instead(request, text, queue);
    Mark m = temp_mark();
    Array* table = new_symbol_table(LOCAL_SLOTS);
    if (!table) return keep_result(nullptr, m);
    bool saved_assignment = assignment_last;
    Translation tr{request, table, false, nullptr, nullptr, 0};
    Entry result;
    {
        CallScope scope;  // the translation's table is the current one while it parses
        call_context.local_symbols = table;
        // The placeholders the argument names hold while the sentence is parsed: nouns for a
        // verb, the verb [ for the operands of an operator.
        Array* placeholder = request == VERB_REQUEST ? one : token_for(ID_LEFT);
        bool bound = placeholder && assign(name_scalar(ID_X), placeholder, table);
        if (bound && request != ADVERB_REQUEST) bound = assign(name_scalar(ID_Y), placeholder, table);
        result = bound ? translation_parse(tr, queue) : Entry{nullptr, nullptr};
        release_deep(table);
    }
    assignment_last = saved_assignment;
    Array* r = nullptr;
    if (tr.gave_up) {
        r = explicit_instead(request, text, queue);
    } else if (result.value) {
        r = result.translation ? result.translation : constant_result(request, result.value);
        // An operator translation of the other kind than asked for would be used wrongly.
        uint32_t kind = request == VERB_REQUEST ? VERB
                        : request == ADVERB_REQUEST ? ADVERB : CONJUNCTION;
        if (r && r->type != kind) r = explicit_instead(request, text, queue);
    }
    return keep_result(r, m);
}

Array* translate_verb(Array* text) {
    if (!text) return nullptr;
    Mark m = temp_mark();
    return keep_result(translate(VERB_REQUEST, text, queue_of_text(text)), m);
}

Array* translate_operator(bool conjunction, Array* text) {
    if (!text) return nullptr;
    Mark m = temp_mark();
    Request request = conjunction ? CONJUNCTION_REQUEST : ADVERB_REQUEST;
    return keep_result(translate(request, text, queue_of_text(text)), m);
}

Array* tacit_definition(Array* m, int request) {
    if (!m) return nullptr;
    switch (request) {
    case 11:
    case 20: return translate_verb(m);
    case 21: return translate_operator(false, m);
    case 22: return translate_operator(true, m);
    case 12: {
        Mark mark_at_entry = temp_mark();
        Array* queue = queue_of_text(m);
        if (!queue) return keep_result(nullptr, mark_at_entry);
        Request kind = has_word(queue, ID_Y) ? CONJUNCTION_REQUEST : ADVERB_REQUEST;
        return keep_result(translate(kind, m, queue), mark_at_entry);
    }
    default: return signal_error(DOMAIN_ERROR);
    }
}

}  // namespace zu
