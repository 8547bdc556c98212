// display/record.cpp: the record of a value, its text form as state files and display
// form 3 hold it: length, type code, name, rank, shape and data, a verb, adverb or
// conjunction written as its atomic representation. The reading side is foreign/state.cpp.
#include "display/record.h"
#include <new>
#include <string>
#include "core/errors.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "display/display.h"

namespace zu {

static AtomFormatter formatter_of(uint32_t type) {
    switch (type) {
    case BOOL: return format_bool_atom;
    case INT: return format_int_atom;
    case FLOAT: return format_float_atom;
    default: return format_complex_atom;
    }
}

static const char* code_of(uint32_t type) {
    switch (type) {
    case CHAR: return "c";
    case BOOL:
    case INT:
    case FLOAT:
    case COMPLEX: return "n";
    case BOXED: return "xb";
    case BOXFILL: return "xk";
    case VERB: return "xv";
    case ADVERB: return "xa";
    case CONJUNCTION: return "xc";
    default: return "?";
    }
}

// The data field of the noun d: characters as they are, numbers in the default format
// separated by single blanks, boxes as unnamed records (with fill: fill, then content).
static bool put_data(std::string& out, Array* d) {
    switch (d->type) {
    case CHAR: out.append(char_atoms(d), size_t(d->atoms)); return true;
    case BOOL:
    case INT:
    case FLOAT:
    case COMPLEX: {
        AtomFormatter format = formatter_of(d->type);
        size_t size = atom_size(d->type);
        const uint8_t* atom = atoms_of(d);
        char slot[128];
        for (int64_t i = 0; i < d->atoms; ++i, atom += size) {
            if (i) out += ' ';
            out.append(slot, size_t(format(atom, slot)));
        }
        return true;
    }
    case BOXED:
        for (int64_t i = 0; i < d->atoms; ++i)
            if (!put_record(out, "-", box_atoms(d)[i])) return false;
        return true;
    case BOXFILL:
        for (int64_t i = 0; i < 2 * d->atoms; ++i) {
            Array* a = box_atoms(d)[i];
            if (!a) a = zero;  // a box without a fill of its own counts as filled with 0
            if (!put_record(out, "-", a)) return false;
        }
        return true;
    default: return true;  // "?": written without data, refused when read
    }
}

// Appends the record of v under name ("-" for none) to out: the length of what follows
// it, the type code, the name, " rank ", the axis lengths each followed by a blank, and
// the data. Boxes nest as deep as the user built them, so the depth is guarded.
bool put_record(std::string& out, std::string_view name, Array* v) {
    if (!v) return false;
    if (stack_exhausted()) {
        signal_error(LIMIT_ERROR);
        return false;
    }
    size_t start = out.size();
    Mark m = temp_mark();
    Array* d = v;
    if (is_part_of_speech(v)) {
        d = atomic_rep(v);  // a spelling (characters) or a boxed pair
        if (!d) return false;
    }
    out += code_of(v->type);
    out += name;
    out += ' ';
    out += std::to_string(d->rank);
    out += ' ';
    for (int i = 0; i < d->rank; ++i) {
        out += std::to_string(d->shape[i]);
        out += ' ';
    }
    bool ok = put_data(out, d);
    pop_to(m);
    if (!ok) return false;
    out.insert(start, std::to_string(out.size() - start));
    return true;
}

static std::string_view text_of(Array* a) {
    if (!a || !(a->type & (CHAR | NAME))) return {};
    return {char_atoms(a), size_t(a->atoms)};
}

Array* write_record(Array* name, Array* v) {
    if (!v) return nullptr;
    std::string_view n = text_of(name);
    if (n.empty()) n = "-";
    try {
        std::string record;
        if (!put_record(record, n, v)) return nullptr;
        return string_noun(int64_t(record.size()), record.data());
    } catch (const std::bad_alloc&) {
        return signal_error(WS_FULL);  // the text outgrew what the C++ library could get
    }
}

Array* record_form(Array* v, Array* name) { return write_record(name, v); }

}  // namespace zu
