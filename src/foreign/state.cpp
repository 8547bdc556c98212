// foreign/state.cpp: state records, the text form of one named value of any kind, and
// state files of such records (marker, pointer record, records, directory, index, end
// marker) with the services 2!:n. Nothing read from a file is trusted: every length is
// checked against the characters that are really there before anything is allocated.
#include "foreign/state.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "display/display.h"
#include "exec/names.h"
#include "foreign/files.h"
#include "foreign/foreign.h"
#include "words/words.h"

namespace zu {

namespace {

constexpr char STATE_MARKER[] = "9pwsis 0 09n- 0 1   ";
constexpr int64_t MARKER_LENGTH = 20;
constexpr int64_t POINTER_LENGTH = 50;
constexpr int64_t FIRST_RECORD = MARKER_LENGTH + POINTER_LENGTH;  // 70
constexpr char END_MARKER[] = "8pend 0 0";
constexpr int64_t MERGE_LIMIT = 32000;  // characters read at once when loading
constexpr int64_t SHORTEST_RECORD = 7;  // one length digit and six characters
constexpr int STATE_PRECISION = 20;     // floating values survive the round trip
constexpr int STANDARD_PRECISION = 6;

// Every state-file service writes numbers at 20 digits and leaves the standard 6.
struct PrecisionForService {
    PrecisionForService() { set_print_precision(STATE_PRECISION); }
    ~PrecisionForService() { set_print_precision(STANDARD_PRECISION); }
};

// ---- reading records ----------------------------------------------------------------

// The decimal digits at p[*i] before end; false when there are none. A value above cap
// reads as cap + 1.
bool read_decimal(const char* p, int64_t* i, int64_t end, int64_t cap, int64_t* value) {
    int64_t k = *i, v = 0;
    while (k < end && p[k] >= '0' && p[k] <= '9') {
        if (v <= cap) v = v * 10 + (p[k] - '0');
        ++k;
    }
    if (k == *i) return false;
    *i = k;
    *value = v > cap ? cap + 1 : v;
    return true;
}

enum class Kind { CHARS, NUMBERS, BOXES, FILLED, ENTITY };

Array* fail(int error, Mark m) { return keep_result(signal_error(error), m); }

// One record at p with available characters. entities: verbs, adverbs and conjunctions
// may be read; assign: a named record's value is assigned to its name. *next gets the
// characters used, *name (when given) the record's name ("-" for none).
Array* parse_record(const char* p, int64_t available, bool entities, bool assign_names,
                    int64_t* next, std::string* name) {
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    int64_t i = 0, length;
    if (!read_decimal(p, &i, available, available, &length)) return fail(DOMAIN_ERROR, m);
    if (length < 6 || length > available - i) return fail(LENGTH_ERROR, m);
    int64_t end = i + length;
    Kind kind;
    uint32_t entity_type = 0;
    switch (p[i++]) {
    case 'c':
    case 'p': kind = Kind::CHARS; break;
    case 'n': kind = Kind::NUMBERS; break;
    case 'x':
        switch (p[i++]) {  // length is at least 6, so this character is in the record
        case 'b': kind = Kind::BOXES; break;
        case 'k': kind = Kind::FILLED; break;
        case 'v': kind = Kind::ENTITY, entity_type = VERB; break;
        case 'a': kind = Kind::ENTITY, entity_type = ADVERB; break;
        case 'c': kind = Kind::ENTITY, entity_type = CONJUNCTION; break;
        default: return fail(DOMAIN_ERROR, m);
        }
        break;
    default: return fail(DOMAIN_ERROR, m);  // "?" and anything else
    }
    if (kind == Kind::ENTITY && !entities) return fail(DOMAIN_ERROR, m);
    // the name, up to the next blank
    int64_t name_start = i;
    while (i < end && p[i] != ' ') ++i;
    if (i >= end || i == name_start) return fail(ILL_FORMED_NAME, m);
    int64_t name_length = i - name_start;
    bool named = !(name_length == 1 && p[name_start] == '-');
    if (named && !valid_name(name_length, p + name_start)) return fail(ILL_FORMED_NAME, m);
    ++i;
    // " rank ", then the axis lengths, each followed by a blank
    int64_t rank;
    if (!read_decimal(p, &i, end, MAX_RANK, &rank)) return fail(DOMAIN_ERROR, m);
    if (rank > MAX_RANK) return fail(LIMIT_ERROR, m);
    if (i >= end || p[i] != ' ') return fail(DOMAIN_ERROR, m);
    ++i;
    int32_t shape[MAX_RANK];
    int64_t product = 1;
    constexpr int64_t HUGE_PRODUCT = int64_t(1) << 40;  // beyond any record's characters
    bool any_zero = false;
    for (int64_t a = 0; a < rank; ++a) {
        int64_t n;
        if (!read_decimal(p, &i, end, INT32_MAX, &n)) return fail(DOMAIN_ERROR, m);
        if (n > INT32_MAX) return fail(LIMIT_ERROR, m);
        if (i >= end || p[i] != ' ') return fail(DOMAIN_ERROR, m);
        ++i;
        shape[a] = int32_t(n);
        any_zero |= n == 0;
        product = n && product > HUGE_PRODUCT / n ? HUGE_PRODUCT : product * n;
    }
    if (any_zero) product = 0;
    const char* data = p + i;
    int64_t data_length = end - i;
    Array* r;
    if (kind == Kind::CHARS || (kind == Kind::ENTITY && data_length <= 2)) {
        // characters, or a primitive's spelling
        if (product != data_length) return fail(LENGTH_ERROR, m);
        r = new_array(CHAR, product, rank, shape);
        if (!r) return keep_result(nullptr, m);
        std::memcpy(char_atoms(r), data, size_t(product));
    } else if (kind == Kind::NUMBERS) {
        bool blank = std::all_of(data, data + data_length, [](char c) { return c == ' '; });
        if (product == 0) {
            if (!blank) return fail(LENGTH_ERROR, m);
            r = new_array(BOOL, 0, rank, shape);
        } else {
            if (product > data_length) return fail(LENGTH_ERROR, m);  // a number per atom
            Array* numbers = number_constant(data_length, data);
            if (!numbers) return keep_result(nullptr, m);
            if (numbers->atoms != product) return fail(LENGTH_ERROR, m);
            r = new_array(numbers->type, product, rank, shape);
            if (!r) return keep_result(nullptr, m);
            std::memcpy(atoms_of(r), atoms_of(numbers), size_t(product) * atom_size(numbers->type));
        }
    } else {
        // boxes (with fill: two records per atom), or an entity's boxed representation
        int64_t per_atom = kind == Kind::FILLED ? 2 : 1;
        if (product > data_length / (SHORTEST_RECORD * per_atom)) return fail(LENGTH_ERROR, m);
        r = new_array(kind == Kind::FILLED ? BOXFILL : BOXED, product, rank, shape);
        if (!r) return keep_result(nullptr, m);
        Array** slots = box_atoms(r);
        for (int64_t k = 0; k < per_atom * product; ++k) {
            if (i >= end) return fail(LENGTH_ERROR, m);
            int64_t used;
            Array* item = parse_record(p + i, end - i, false, assign_names, &used, nullptr);
            if (!item) return keep_result(nullptr, m);
            slots[k] = item;
            i += used;
        }
        if (i != end) return fail(LENGTH_ERROR, m);
    }
    if (!r) return keep_result(nullptr, m);
    if (kind == Kind::ENTITY) {
        r = from_atomic_rep(r);
        if (!r) return keep_result(nullptr, m);
        if (r->type != entity_type) return fail(DOMAIN_ERROR, m);
    }
    if (named && assign_names) {
        Array* key = new_array(NAME, name_length, 1, nullptr);
        if (!key) return keep_result(nullptr, m);
        std::memcpy(atoms_of(key), p + name_start, size_t(name_length));
        if (!assign(key, r, global_symbols)) return keep_result(nullptr, m);
    }
    if (name) name->assign(p + name_start, size_t(name_length));
    *next = end;
    return keep_result(r, m);
}

// Exactly one record in n characters, blanks around it allowed, read without assigning
// (the parts of a state file that are not saved values). domain error: anything else.
Array* single_record(const char* p, int64_t n) {
    int64_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) return signal_error(DOMAIN_ERROR);
    int64_t used;
    Mark m = temp_mark();
    Array* v = parse_record(p + i, n - i, false, false, &used, nullptr);
    if (!v) return nullptr;
    for (i += used; i < n; ++i)
        if (p[i] != ' ') return fail(DOMAIN_ERROR, m);
    return v;
}

// ---- files ----------------------------------------------------------------------------

bool put_text(FILE* file, int64_t position, const std::string& text) {
    if (fseeko(file, off_t(position), SEEK_SET) != 0 ||
        std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    return true;
}

int64_t size_of(FILE* file) {
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    if (size < 0) signal_error(INTERFACE_ERROR);
    return int64_t(size);
}

// Exactly length bytes at position; "interface error" when the file holds fewer.
Array* read_exactly(FILE* file, int64_t position, int64_t length) {
    Array* r = read_bytes(file, position, length);
    if (r && r->atoms != length) return signal_error(INTERFACE_ERROR);
    return r;
}

std::string with_length(const std::string& body) { return std::to_string(body.size()) + body; }

// Writes the directory record, the index record and the end marker at position, then
// the pointer record to them at offset 20. Writes only; makes no arrays, so it also works
// after an error, to leave the file consistent with what was written. limit error: the
// pointers do not fit in the pointer record or in integers.
bool write_trailer(StateFile& s, int64_t position) {
    std::string names;
    for (const std::string& n : s.names) names += n + ' ';
    std::string directory = with_length("c- 1 " + std::to_string(names.size()) + " " + names);
    std::string rows;
    for (const IndexRow& r : s.rows) {
        if (!rows.empty()) rows += ' ';
        rows += std::to_string(r.offset) + ' ' + std::to_string(r.length) + ' ' +
                std::to_string(r.type);
    }
    std::string index = with_length("n- 2 " + std::to_string(s.rows.size()) + " 3 " + rows);
    int64_t p[4] = {position, int64_t(directory.size()), position + int64_t(directory.size()),
                    int64_t(index.size())};
    std::string pointer = "n- 1 4";
    for (int64_t v : p) pointer += ' ' + std::to_string(v);
    pointer = with_length(pointer);
    if (int64_t(pointer.size()) > POINTER_LENGTH || p[2] + p[3] > INT32_MAX) {
        signal_error(LIMIT_ERROR);
        return false;
    }
    pointer.resize(size_t(POINTER_LENGTH), ' ');
    return put_text(s.file, position, directory + index + END_MARKER) &&
           put_text(s.file, MARKER_LENGTH, pointer);
}

// End of the last record the index still lists (the first record's place when none).
int64_t end_of_records(const StateFile& s) {
    int64_t end = FIRST_RECORD;
    for (const IndexRow& r : s.rows) end = std::max(end, r.offset + r.length);
    return end;
}

// Closes the file; a changed file is put in place of the old one only now.
bool finish(StateFile& s) {
    FILE* f = s.file;
    s.file = nullptr;
    if (s.replacement.is_open()) return s.replacement.commit();
    return close_file(f);
}

// The names of the boxed x, each made a list; a box holding anything but characters
// gives a text that is not a name. domain error: x not boxed.
bool names_of(Array* x, std::vector<std::string>* names) {
    if (x->type != BOXED) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    for (int64_t i = 0; i < x->atoms; ++i) {
        Array* c = box_atoms(x)[i];
        bool text = c->rank <= 1 && (c->type & (CHAR | NAME));
        names->push_back(text ? std::string(char_atoms(c), size_t(c->atoms)) : std::string());
    }
    return true;
}

bool is_valid(const std::string& n) { return valid_name(int64_t(n.size()), n.data()); }

Array* name_array(const std::string& n) {
    Array* a = new_array(NAME, int64_t(n.size()), 1, nullptr);
    if (a) std::memcpy(atoms_of(a), n.data(), n.size());
    return a;
}

// The value of the name now (the local table first), or null.
Array* current_value(const std::string& n) {
    Mark m = temp_mark();
    Array* v = value_of(name_array(n));
    pop_to(m);
    return v;
}

// True when the name has a value in the global table (where loading assigns).
bool defined_globally(const std::string& n) {
    Mark m = temp_mark();
    Array* v = lookup(name_array(n), global_symbols);
    pop_to(m);
    return v && v != mark;
}

int class_of_type(uint32_t type) {
    switch (type) {
    case VERB: return 3;
    case ADVERB: return 4;
    case CONJUNCTION: return 5;
    default: return 2;
    }
}

Array* result_like(uint32_t type, Array* x) { return new_array(type, x->atoms, x->rank, x->shape); }

// Appends the records of the values to the file at *position, adding their names and
// index rows; on a failure the trailer of what was written is still written.
bool save_values(StateFile& s, const std::vector<std::string>& names,
                 const std::vector<Array*>& values, int64_t* position) {
    for (size_t k = 0; k < names.size(); ++k) {
        std::string record;
        Mark m = temp_mark();
        bool formed = put_record(record, names[k], values[k]);
        pop_to(m);
        if (!formed || !put_text(s.file, *position, record)) {
            write_trailer(s, *position);
            return false;
        }
        s.names.push_back(names[k]);
        s.rows.push_back({*position, int64_t(record.size()), values[k]->type});
        *position += int64_t(record.size());
    }
    return true;
}

// Loads the index rows chosen: every record is first read without assigning, so that a
// damaged file changes nothing, then read again and assigned. Adjacent records are read
// in one piece of at most 32000 characters.
bool load_rows(StateFile& s, std::vector<size_t> chosen) {
    std::sort(chosen.begin(), chosen.end(),
              [&s](size_t a, size_t b) { return s.rows[a].offset < s.rows[b].offset; });
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < chosen.size();) {
            size_t first = k;
            int64_t start = s.rows[chosen[k]].offset;
            int64_t end = start + s.rows[chosen[k]].length;
            for (++k; k < chosen.size(); ++k) {
                const IndexRow& r = s.rows[chosen[k]];
                if (r.offset != end || r.offset + r.length - start > MERGE_LIMIT) break;
                end = r.offset + r.length;
            }
            Mark m = temp_mark();
            Array* piece = read_exactly(s.file, start, end - start);
            if (!piece) return false;
            for (size_t j = first; j < k; ++j) {
                const IndexRow& r = s.rows[chosen[j]];
                int64_t used;
                std::string name;
                Array* v = parse_record(char_atoms(piece) + (r.offset - start), r.length, true,
                                        pass == 1, &used, &name);
                if (!v) return false;
                if (used != r.length || name != s.names[chosen[j]]) {
                    signal_error(INTERFACE_ERROR);  // the index and the record disagree
                    return false;
                }
            }
            pop_to(m);
        }
    }
    return true;
}

// [x] 2!:4 y and [x] 2!:5 y: x (null: every stored name) loaded from the file y, leaving
// out for 2!:5 the names defined now and for 2!:4 the protected names defined now.
Array* load_from(Array* x, Array* y, bool only_undefined) {
    PrecisionForService precision;
    Mark m = temp_mark();
    std::vector<std::string> wanted;
    if (x && !names_of(x, &wanted)) return nullptr;
    StateFile s;
    if (!open_state_file(y, StateMode::READ, &s)) return keep_result(nullptr, m);
    std::vector<size_t> chosen;
    std::vector<bool> loaded(wanted.size());
    for (size_t j = 0; j < s.names.size(); ++j) {
        const std::string& n = s.names[j];
        bool left_out = only_undefined ? current_value(n) != nullptr
                                       : n.back() == ':' && defined_globally(n);
        if (left_out) continue;
        bool take = !x;
        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i] == n) take = loaded[i] = true;
        if (take) chosen.push_back(j);
    }
    if (!load_rows(s, chosen) || !finish(s)) return keep_result(nullptr, m);
    if (!x) return keep_result(one, m);
    Array* r = result_like(BOOL, x);
    if (!r) return keep_result(nullptr, m);
    for (size_t i = 0; i < wanted.size(); ++i) bool_atoms(r)[i] = loaded[i];
    return keep_result(r, m);
}

// Runs a service body, turning a refused heap request of the C++ library into "ws full".
template <typename Body>
Array* guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return signal_error(WS_FULL);
    }
}

}  // namespace

StateFile::~StateFile() {
    if (file && !replacement.is_open()) std::fclose(file);  // the replacement closes its own
}

// ---- records ----------------------------------------------------------------------------

Array* read_record(const char* text, int64_t available, bool entities, int64_t* next) {
    return guarded([&] { return parse_record(text, available, entities, true, next, nullptr); });
}

Array* read_records(Array* text) {
    if (!text) return nullptr;
    if (!check_text_argument(text)) return nullptr;
    if (text->type != CHAR) return empty;  // an empty list of another type
    return guarded([&]() -> Array* {
        Mark m = temp_mark();
        const char* p = char_atoms(text);
        int64_t n = text->atoms, i = 0;
        Array* last = empty;
        for (;;) {
            while (i < n && p[i] == ' ') ++i;
            if (i == n) return keep_result(last, m);
            int64_t used;
            last = parse_record(p + i, n - i, true, true, &used, nullptr);
            if (!last) return keep_result(nullptr, m);
            keep_result(last, m);  // only the last value is kept
            i += used;
        }
    });
}

// u 5!:0: a character list of records defines their names and gives the last value;
// an atomic representation boxed once more (as 5!:1 gives it) gives its entity. rank
// error: a boxed u that is not a scalar; domain error: any other u.
Array* rebuild_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (u->type == BOXED) {
        if (u->rank != 0) return signal_error(RANK_ERROR);
        return from_atomic_rep(box_atoms(u)[0]);
    }
    if (!is_noun(u) || (u->atoms && !(u->type & CHAR))) return signal_error(DOMAIN_ERROR);
    return read_records(u);
}

// ---- state files ------------------------------------------------------------------------

bool open_state_file(Array* y, StateMode mode, StateFile* s) {
    if (!y) return false;
    if (mode == StateMode::READ) {
        s->file = open_file(y, "rb");
    } else {
        if (y->type != BOXED || y->rank != 0) {
            signal_error(y->type != BOXED ? DOMAIN_ERROR : RANK_ERROR);
            return false;
        }
        s->file = s->replacement.open(box_atoms(y)[0], mode == StateMode::UPDATE);
    }
    if (!s->file) return false;
    if (mode == StateMode::CREATE) {
        s->size = FIRST_RECORD;
        return put_text(s->file, 0, std::string(STATE_MARKER) + std::string(POINTER_LENGTH, ' '));
    }
    Mark m = temp_mark();
    s->size = size_of(s->file);
    if (s->size < 0) return false;
    Array* head = read_bytes(s->file, 0, std::min(s->size, MARKER_LENGTH));
    if (!head) return false;
    if (head->atoms != MARKER_LENGTH || std::memcmp(char_atoms(head), STATE_MARKER, 20) != 0) {
        pop_to(m);
        signal_error(DOMAIN_ERROR);  // not a state file
        return false;
    }
    auto bad = [m](int error) {
        pop_to(m);
        signal_error(error);
        return false;
    };
    // the pointer record: directory offset and length, index offset and length
    Array* pointer_text = read_exactly(s->file, MARKER_LENGTH, POINTER_LENGTH);
    if (!pointer_text) return bad(INTERFACE_ERROR);
    Array* pointer = single_record(char_atoms(pointer_text), POINTER_LENGTH);
    if (!pointer) return bad(DOMAIN_ERROR);
    if (pointer->type != INT || pointer->rank != 1 || pointer->atoms != 4) return bad(DOMAIN_ERROR);
    const int32_t* at = int_atoms(pointer);
    for (int k = 0; k < 4; k += 2)
        if (at[k] < FIRST_RECORD || at[k + 1] < 0 || int64_t(at[k]) + at[k + 1] > s->size)
            return bad(INTERFACE_ERROR);  // points outside the file
    // the directory: the names, each followed by a blank
    Array* directory_text = read_exactly(s->file, at[0], at[1]);
    if (!directory_text) return bad(INTERFACE_ERROR);
    Array* directory = single_record(char_atoms(directory_text), at[1]);
    if (!directory) return bad(DOMAIN_ERROR);
    if (directory->rank != 1 || (directory->atoms && directory->type != CHAR))
        return bad(DOMAIN_ERROR);
    const char* names = char_atoms(directory);
    for (int64_t i = 0, n = directory->atoms; i < n;) {
        while (i < n && names[i] == ' ') ++i;
        int64_t start = i;
        while (i < n && names[i] != ' ') ++i;
        if (i == start) break;
        if (!valid_name(i - start, names + start)) return bad(DOMAIN_ERROR);
        s->names.emplace_back(names + start, size_t(i - start));
    }
    // the index: offset, length and type of each name's record
    Array* index_text = read_exactly(s->file, at[2], at[3]);
    if (!index_text) return bad(INTERFACE_ERROR);
    Array* index = single_record(char_atoms(index_text), at[3]);
    if (!index) return bad(DOMAIN_ERROR);
    if (index->rank != 2) return bad(RANK_ERROR);
    if (index->shape[0] != int64_t(s->names.size()) || index->shape[1] != 3)
        return bad(LENGTH_ERROR);
    if (index->atoms && index->type != INT) return bad(DOMAIN_ERROR);
    for (int64_t r = 0; r < index->shape[0]; ++r) {
        const int32_t* row = int_atoms(index) + 3 * r;
        if (row[0] < FIRST_RECORD || row[1] < SHORTEST_RECORD || int64_t(row[0]) + row[1] > s->size)
            return bad(INTERFACE_ERROR);
        s->rows.push_back({row[0], row[1], uint32_t(row[2])});
    }
    pop_to(m);
    return true;
}

// ---- the services ---------------------------------------------------------------------

// x 2!:0 y: per boxed name of x, the class of its value stored in the file y: 2 noun,
// 3 verb, 4 adverb, 5 conjunction; 0 for a name not in the file, _1 for a text that is
// not a name. domain error: x not boxed; the errors of opening a state file.
Array* stored_classes(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, stored_classes);
    return guarded([&]() -> Array* {
        PrecisionForService precision;
        std::vector<std::string> wanted;
        if (!names_of(x, &wanted)) return nullptr;
        StateFile s;
        if (!open_state_file(y, StateMode::READ, &s) || !finish(s)) return nullptr;
        Array* r = result_like(INT, x);
        if (!r) return nullptr;
        for (size_t i = 0; i < wanted.size(); ++i) {
            int c = is_valid(wanted[i]) ? 0 : -1;
            for (size_t j = 0; j < s.names.size() && c == 0; ++j)
                if (s.names[j] == wanted[i]) c = class_of_type(s.rows[j].type);
            int_atoms(r)[i] = c;
        }
        return r;
    });
}

// 2!:1 y: the names stored in the file y, sorted, as a boxed list.
Array* stored_names(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, stored_names);
    return guarded([&]() -> Array* {
        PrecisionForService precision;
        StateFile s;
        if (!open_state_file(y, StateMode::READ, &s) || !finish(s)) return nullptr;
        std::sort(s.names.begin(), s.names.end());
        Mark m = temp_mark();
        Array* r = new_array(BOXED, int64_t(s.names.size()), 1, nullptr);
        if (!r) return nullptr;
        for (size_t i = 0; i < s.names.size(); ++i) {
            Array* t = string_noun(int64_t(s.names[i].size()), s.names[i].data());
            if (!t) return keep_result(nullptr, m);
            box_atoms(r)[i] = t;
        }
        return keep_result(r, m);
    });
}

// 2!:2 y: a new state file y holding every name of the global table that has a value,
// in table order; result 1. The file is made anew even if it existed.
Array* save_all(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, save_all);
    return guarded([&]() -> Array* {
        PrecisionForService precision;
        StateFile s;
        if (!open_state_file(y, StateMode::CREATE, &s)) return nullptr;
        int64_t position = FIRST_RECORD;
        Array** slots = box_atoms(global_symbols);
        for (int64_t k = 0; k < global_symbols->atoms; ++k) {
            Array* name = slots[2 * k];
            Array* value = slots[2 * k + 1];
            if (!name || !value || value == mark || !valid_name(name->atoms, char_atoms(name)))
                continue;
            std::string n(char_atoms(name), size_t(name->atoms));
            if (!save_values(s, {n}, {value}, &position)) return nullptr;
        }
        if (!write_trailer(s, position) || !finish(s)) return nullptr;
        return one;
    });
}

// x 2!:2 y: the names of x that are defined now saved into the existing state file y,
// after the last record it keeps; their earlier records leave the index. Result per name
// of x: 1 when it was defined (and so saved), else 0.
Array* save_names(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, save_names);
    return guarded([&]() -> Array* {
        PrecisionForService precision;
        Mark m = temp_mark();
        std::vector<std::string> wanted;
        if (!names_of(x, &wanted)) return nullptr;
        StateFile s;
        if (!open_state_file(y, StateMode::UPDATE, &s)) return nullptr;
        Array* r = result_like(BOOL, x);
        if (!r) return nullptr;
        std::vector<std::string> names;
        std::vector<Array*> values;
        for (size_t i = 0; i < wanted.size(); ++i) {
            Array* v = is_valid(wanted[i]) ? current_value(wanted[i]) : nullptr;
            bool_atoms(r)[i] = v != nullptr;
            if (v && std::find(names.begin(), names.end(), wanted[i]) == names.end()) {
                names.push_back(wanted[i]);
                values.push_back(hold_value(v));
            }
        }
        for (size_t j = s.names.size(); j-- > 0;)
            if (std::find(names.begin(), names.end(), s.names[j]) != names.end()) {
                s.names.erase(s.names.begin() + int64_t(j));
                s.rows.erase(s.rows.begin() + int64_t(j));
            }
        int64_t position = end_of_records(s);
        if (!save_values(s, names, values, &position)) return keep_result(nullptr, m);
        if (!write_trailer(s, position) || !finish(s)) return keep_result(nullptr, m);
        return keep_result(r, m);
    });
}

Array* load_all(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, load_all);
    return guarded([&] { return load_from(nullptr, y, false); });
}

Array* load_names(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, load_names);
    return guarded([&] { return load_from(x, y, false); });
}

Array* load_undefined(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, load_undefined);
    return guarded([&] { return load_from(nullptr, y, true); });
}

Array* load_undefined_names(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, load_undefined_names);
    return guarded([&] { return load_from(x, y, true); });
}

// x 2!:55 y: the names of x taken out of the directory and index of the file y (their
// records stay as dead space). Result per name: 1 when removed or a name not in the file,
// 0 for a text that is not a name.
Array* erase_stored(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, erase_stored);
    return guarded([&]() -> Array* {
        PrecisionForService precision;
        std::vector<std::string> wanted;
        if (!names_of(x, &wanted)) return nullptr;
        StateFile s;
        if (!open_state_file(y, StateMode::UPDATE, &s)) return nullptr;
        Array* r = result_like(BOOL, x);
        if (!r) return nullptr;
        for (size_t i = 0; i < wanted.size(); ++i) {
            bool_atoms(r)[i] = is_valid(wanted[i]);
            for (size_t j = s.names.size(); j-- > 0;)
                if (s.names[j] == wanted[i]) {
                    s.names.erase(s.names.begin() + int64_t(j));
                    s.rows.erase(s.rows.begin() + int64_t(j));
                }
        }
        if (!write_trailer(s, end_of_records(s)) || !finish(s)) return nullptr;
        return r;
    });
}

}  // namespace zu
