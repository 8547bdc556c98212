// display/atomic_rep.cpp: the atomic representation of nouns, verbs, adverbs and
// conjunctions, and the decoder that rebuilds an entity from one (gerunds are lists of them).
// Records and representations nest as deep as the user builds them, so both walks keep
// their own stack instead of recursing.
#include "display/atomic_rep.h"
#include <algorithm>
#include <vector>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "exec/parser.h"
#include "words/words.h"

namespace zu {

static bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_operand(const Array* a) { return a->type & (uint32_t(NOUN) | VERB); }
static bool is_text(const Array* a) { return a && a->type == CHAR && a->rank <= 1; }

// A text as a CHAR list (a scalar becomes a list, a NAME a copy of its bytes).
static Array* as_text_list(Array* a) {
    if (a->type == CHAR && a->rank == 1) return a;
    return string_noun(a->atoms, char_atoms(a));
}

// The boxed list (a ; b).
static Array* new_pair(Array* a, Array* b) {
    if (!a || !b) return nullptr;
    Array* r = new_array(BOXED, 2, 1, nullptr);
    if (!r) return nullptr;
    box_atoms(r)[0] = a;
    box_atoms(r)[1] = b;
    return r;
}

// A noun is represented as ('0' ; the noun).
static Array* noun_rep(Array* n) { return new_pair(c_string_noun("0"), n); }

// ---- the atomic representation ---------------------------------------------------------

namespace {
// A record whose parts are being represented: its head text, its parts and the
// representations made so far.
struct RepFrame {
    Array* head;
    Array* parts[3];
    Array* reps[3];
    int count;
    int done;
};
}  // namespace

// Either the representation of v at once (true; *leaf is null after an error) or the head
// and parts of its record set out in *frame (false).
static bool rep_node(Array* v, RepFrame* frame, Array** leaf) {
    *leaf = nullptr;
    if (!v) {
        *leaf = signal_error(SYSTEM_ERROR);
        return true;
    }
    if (is_noun(v)) {
        *leaf = noun_rep(v);
        return true;
    }
    if (!is_part_of_speech(v)) {  // a name, a mark, a parenthesis: no representation
        *leaf = signal_error(DOMAIN_ERROR);
        return true;
    }
    FunctionRecord* r = function_of(v);
    bool three = r->id == ID_FORK || r->id == ID_TRAIN3;
    if (three && (!r->f || !r->g || !r->h)) {
        *leaf = signal_error(SYSTEM_ERROR);  // a train without all its parts
        return true;
    }
    if (!three && !r->f && !r->g) {  // a primitive: its spelling
        *leaf = spelling_of(r->id);
        return true;
    }
    if (r->id == ID_NAMED && (r->f->type & (CHAR | NAME))) {
        // 'name'~ : the one part is ('0';name); an internal name (x. y.) is its spelling
        Array* text = r->f;
        Array* name = text->atoms && !is_letter(atoms_of(text)[0]) ? spelling_of(atoms_of(text)[0])
                                                                    : as_text_list(text);
        Array* part = new_array(BOXED, 1, 1, nullptr);
        Array* rep = name ? noun_rep(name) : nullptr;
        if (!part || !rep) return true;
        box_atoms(part)[0] = rep;
        *leaf = new_pair(spelling_of(r->id), part);
        return true;
    }
    frame->head = spelling_of(r->id);
    if (!frame->head) return true;
    frame->count = 0;
    frame->done = 0;
    for (Array* p : {r->f, r->g, three ? r->h : nullptr})
        if (p) frame->parts[frame->count++] = p;
    return false;
}

Array* atomic_rep(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    std::vector<RepFrame> stack;
    RepFrame frame;
    Array* leaf;
    if (rep_node(v, &frame, &leaf)) return keep_result(leaf, m);
    stack.push_back(frame);
    for (;;) {
        RepFrame& top = stack.back();
        if (top.done < top.count) {
            if (rep_node(top.parts[top.done], &frame, &leaf)) {
                if (!leaf) return keep_result(nullptr, m);
                top.reps[top.done++] = leaf;
            } else {
                stack.push_back(frame);
            }
            continue;
        }
        // every part represented: (head ; parts)
        Array* parts = new_array(BOXED, top.count, 1, nullptr);
        if (!parts) return keep_result(nullptr, m);
        std::copy(top.reps, top.reps + top.count, box_atoms(parts));
        Array* r = new_pair(top.head, parts);
        stack.pop_back();
        if (!r) return keep_result(nullptr, m);
        if (stack.empty()) return keep_result(r, m);  // everything made is part of r
        RepFrame& outer = stack.back();
        outer.reps[outer.done++] = r;
    }
}

Array* atomic_form(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    Array* r = atomic_rep(v);
    Array* enclosed = r ? new_array(BOXED, 1, 0, nullptr) : nullptr;
    if (!enclosed) return keep_result(nullptr, m);
    box_atoms(enclosed)[0] = r;
    return keep_result(enclosed, m);
}

// ---- trains and bidents ------------------------------------------------------------------

// The entity the parser makes of the sentence e[0] ... e[n-1]: the callers let through only
// combinations that the parser reduces in one step to a train or a bident, so parsing them
// builds exactly the record a sentence would.
static Array* parse_entities(Array* const* e, int n) {
    Mark m = temp_mark();
    Array* queue = new_array(BOXED, n + 5, 1, nullptr);
    if (!queue) return nullptr;
    Array** words = box_atoms(queue);
    words[0] = mark;
    std::copy(e, e + n, words + 1);
    std::fill(words + 1 + n, words + 5 + n, mark);
    bool saved = assignment_last;  // a parse inside an action leaves the line's flag alone
    Array* t = parse(queue);
    assignment_last = saved;
    if (t && !is_part_of_speech(t)) t = signal_error(SYSTEM_ERROR);
    return keep_result(t, m);
}

Array* modifier_train(Array* a, Array* b, Array* c) {
    if (!a || !b) return nullptr;
    constexpr uint32_t A = ADVERB, C = CONJUNCTION, V = VERB;
    uint32_t ta = a->type, tb = b->type, tc = c ? c->type : 0;
    bool ok;
    if (!c) {
        ok = (ta == A && (tb == A || tb == C)) || (ta == C && tb == A);
    } else {
        ok = (ta == A && tb == A && tc == A) || (ta == A && tb == C && (tc == A || tc == C)) ||
             (ta == C && tb == V && tc == C) || (ta == C && tb == A && tc == A) ||
             (ta == C && tb == C && (tc == A || tc == C));
    }
    if (!ok) return signal_error(DOMAIN_ERROR);
    Array* e[3] = {a, b, c};
    return parse_entities(e, c ? 3 : 2);
}

// A conjunction with one operand given, in sentence order (C n or n C).
static Array* bident_of(Array* a, Array* b) {
    if ((a->type == CONJUNCTION && is_operand(b)) || (is_operand(a) && b->type == CONJUNCTION)) {
        Array* e[2] = {a, b};
        return parse_entities(e, 2);
    }
    return signal_error(DOMAIN_ERROR);
}

// ---- the decoder ---------------------------------------------------------------------------

namespace {
// A representation whose parts are being rebuilt: a primitive adverb or conjunction (id)
// or a train (digit), the representations of its parts and the entities made so far.
struct DecodeFrame {
    uint8_t id;  // 0 for a train
    char digit;
    Array* items[3];
    Array* parts[3];
    int count;
    int done;
};
}  // namespace

// Either the entity of r at once (true; *leaf is null after an error) or the head of r and
// the representations of its parts set out in *frame (false).
static bool decode_node(Array* r, DecodeFrame* frame, Array** leaf) {
    auto fail = [leaf](int error) {
        *leaf = signal_error(error);
        return true;
    };
    *leaf = nullptr;
    if (!r) return fail(SYSTEM_ERROR);
    if (r->rank > 1) return fail(RANK_ERROR);
    Array* head = r;
    Array* tail = nullptr;
    if (r->type == BOXED) {
        if (r->atoms != 2) return fail(LENGTH_ERROR);
        head = box_atoms(r)[0];
        tail = box_atoms(r)[1];
        if (!tail) return fail(DOMAIN_ERROR);
    }
    if (!is_text(head)) return fail(DOMAIN_ERROR);  // also a bare r that is not text
    const char* s = char_atoms(head);
    int64_t n = head->atoms;
    bool digit = n == 1 && s[0] >= '0' && s[0] <= '9';
    int wanted;
    if (digit) {
        if (!tail) return fail(DOMAIN_ERROR);
        if (s[0] == '0') {  // ('0' ; noun)
            if (!is_noun(tail)) return fail(DOMAIN_ERROR);
            *leaf = tail;
            return true;
        }
        wanted = (s[0] == '2' || s[0] == '4' || s[0] == '5') ? 2 : (s[0] == '3' || s[0] == '6') ? 3 : 0;
        if (!wanted) return fail(DOMAIN_ERROR);
        frame->id = 0;
        frame->digit = s[0];
    } else {
        int id = spell(n, s);
        uint32_t kind = id > 0 && id < 256 ? row_of_id(uint8_t(id)).kind : 0;
        if (!kind) return fail(SPELLING_ERROR);
        if (!(kind & (uint32_t(NOUN) | VERB | ADVERB | CONJUNCTION))) return fail(DOMAIN_ERROR);
        if (!tail || tail->atoms == 0) {  // a primitive alone
            *leaf = token_for(uint8_t(id));
            return true;
        }
        wanted = kind == ADVERB ? 1 : kind == CONJUNCTION ? 2 : 0;
        if (!wanted && tail->type == BOXED && tail->rank <= 1)
            return fail(DOMAIN_ERROR);  // a noun or verb takes no operands
        frame->id = uint8_t(id);
        frame->digit = 0;
    }
    if (tail->type != BOXED) return fail(DOMAIN_ERROR);
    if (tail->rank > 1) return fail(RANK_ERROR);
    if (tail->atoms != wanted) return fail(LENGTH_ERROR);
    frame->count = wanted;
    frame->done = 0;
    std::copy(box_atoms(tail), box_atoms(tail) + wanted, frame->items);
    return false;
}

// The entity of a frame whose parts are all rebuilt, made as the parser would make it.
static Array* combine(DecodeFrame& f) {
    Array** p = f.parts;
    if (f.id) {
        Array* op = token_for(f.id);
        return f.count == 1 ? apply_adverb(p[0], op) : apply_conjunction(p[0], p[1], op);
    }
    switch (f.digit) {
    case '2': return hook(p[0], p[1]);
    case '3': return fork(p[0], p[1], p[2]);
    case '4': return bident_of(p[0], p[1]);
    case '5': return modifier_train(p[0], p[1], nullptr);
    default: return modifier_train(p[0], p[1], p[2]);
    }
}

Array* from_atomic_rep(Array* r) {
    if (!r || too_deep()) return nullptr;
    Mark m = temp_mark();
    std::vector<DecodeFrame> stack;
    DecodeFrame frame;
    Array* leaf;
    if (decode_node(r, &frame, &leaf)) return keep_result(leaf, m);
    stack.push_back(frame);
    for (;;) {
        DecodeFrame& top = stack.back();
        if (top.done < top.count) {
            if (decode_node(top.items[top.done], &frame, &leaf)) {
                if (!leaf) return keep_result(nullptr, m);
                if (top.id && !is_operand(leaf))  // operands of adverbs and conjunctions
                    return keep_result(signal_error(DOMAIN_ERROR), m);
                top.parts[top.done++] = leaf;
            } else {
                stack.push_back(frame);
            }
            continue;
        }
        Array* e = combine(top);
        stack.pop_back();
        if (!e) return keep_result(nullptr, m);
        if (stack.empty()) return keep_result(e, m);
        DecodeFrame& outer = stack.back();
        if (outer.id && !is_operand(e)) return keep_result(signal_error(DOMAIN_ERROR), m);
        outer.parts[outer.done++] = e;
    }
}

Array* operand_from_atomic_rep(Array* r) {
    if (!r) return nullptr;
    Mark m = temp_mark();
    Array* e = from_atomic_rep(r);
    if (e && !is_operand(e)) e = signal_error(DOMAIN_ERROR);
    return keep_result(e, m);
}

}  // namespace zu
