// foreign/foreign.cpp: the foreign conjunction m !: n and its table of system services:
// host programs, types and binary images, names, time, space and the settings. The
// conjunction only picks the row of (m, n); the derived verb does the work when applied.
// Files and scripts are in files.cpp.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "atomic/atomic.h"
#include "atomic/machine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/output.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "foreign/data.h"
#include "foreign/files.h"
#include "foreign/foreign.h"
#include "foreign/plot.h"
#include "verbs/random.h"
#include "words/words.h"
#include "verbs/matrix.h"
#include "display/atomic_rep.h"
#include "foreign/state.h"

extern char** environ;

namespace zu {

// ---- shared helpers ---------------------------------------------------------------

static bool frame_is_empty(int frame_rank, const int32_t* shape) {
    for (int i = 0; i < frame_rank; ++i)
        if (shape[i] == 0) return true;
    return false;
}

Array* service_cells(Array* y, Array* self, int rank, MonadRoutine routine) {
    if (!y) return nullptr;
    int frame = y->rank - effective_rank(y->rank, rank);
    if (frame_is_empty(frame, y->shape)) return new_array(BOOL, 0, frame, y->shape);
    return rank_monad(y, self, rank, routine);
}

Array* service_cells(Array* x, Array* y, Array* self, int left_rank, int right_rank,
                     DyadRoutine routine) {
    if (!x || !y) return nullptr;
    int fx = x->rank - effective_rank(x->rank, left_rank);
    int fy = y->rank - effective_rank(y->rank, right_rank);
    if (frame_is_empty(fx, x->shape) || frame_is_empty(fy, y->shape)) {
        int common = std::min(fx, fy);
        if (!std::equal(x->shape, x->shape + common, y->shape)) return signal_error(LENGTH_ERROR);
        return fx >= fy ? new_array(BOOL, 0, fx, x->shape) : new_array(BOOL, 0, fy, y->shape);
    }
    return rank_dyad(x, y, self, left_rank, right_rank, routine);
}

Array* run_sentence(Array* y) {
    if (!y) return nullptr;
    if (!check_text_argument(y)) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);  // a sentence that times itself
    Mark m = temp_mark();
    Array* line = y;
    if (y->type != CHAR || y->rank != 1)  // a scalar, or empty of another type
        line = string_noun(y->type == CHAR ? y->atoms : 0, char_atoms(y));
    Array* words = form_words(line);
    if (!words) return keep_result(nullptr, m);
    Array* queue = tokenize(words, line);
    if (!queue) return keep_result(nullptr, m);
    bool saved = assignment_last;
    Array* value = parse(queue);
    assignment_last = saved;
    return keep_result(value, m);
}

// An integer scalar of a counter: INT when it fits in 32 bits, else FLOAT.
static Array* counter_scalar(int64_t n) {
    if (n >= INT32_MIN && n <= INT32_MAX) return scalar_int(int32_t(n));
    return scalar_float(double(n));
}

// The one number of a numeric scalar as a double; false after "domain error".
static bool number_of(Array* y, double* value) {
    switch (y->type) {
    case BOOL: *value = bool_atoms(y)[0]; return true;
    case INT: *value = int_atoms(y)[0]; return true;
    case FLOAT: *value = float_atoms(y)[0]; return true;
    case COMPLEX:
        if (complex_atoms(y)[0].im == 0) {
            *value = complex_atoms(y)[0].re;
            return true;
        }
        break;
    default: break;
    }
    signal_error(DOMAIN_ERROR);
    return false;
}

// ---- family 0: host programs ------------------------------------------------------

// Programs started by 0!:1 run on their own; those that have ended are collected here so
// that none stays behind as a zombie.
static std::vector<pid_t> started_programs;

static void collect_ended_programs() {
    auto ended = [](pid_t pid) {
        int status;
        return waitpid(pid, &status, WNOHANG) != 0;  // ended (collected) or not ours any more
    };
    started_programs.erase(std::remove_if(started_programs.begin(), started_programs.end(), ended),
                           started_programs.end());
}

// The words of a command line: runs of characters between blanks or tabs, a part in
// double quotes kept whole (the quotes removed). No shell sees the line.
static std::vector<std::string> command_words(const char* text, int64_t length) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (int64_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

// 0!:1 y: starts the program named by the first word of the command line y with the
// other words as its arguments, hidden (standard input and output on the null device),
// and does not wait for it; rank 1. Result empty. domain error: y not characters;
// interface error: no program, a zero byte in the line, or the program cannot be started.
static Array* start_program(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, start_program);
    if (!check_text_argument(y)) return nullptr;
    int64_t length = y->type == CHAR ? y->atoms : 0;
    const char* text = char_atoms(y);
    if (length == 0 || std::memchr(text, 0, size_t(length))) return signal_error(INTERFACE_ERROR);
    std::vector<std::string> words = command_words(text, length);
    if (words.empty()) return signal_error(INTERFACE_ERROR);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    collect_ended_programs();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return signal_error(INTERFACE_ERROR);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    flush_standard_output();
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return signal_error(INTERFACE_ERROR);
    started_programs.push_back(pid);
    return empty;
}

// ---- family 3: types and binary images ----------------------------------------------

static void put_word(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

static uint32_t get_word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of an image: 4 words of header, the axis lengths, then the atom bytes (and the
// terminating zero of a character-like array) padded to whole words.
static int64_t image_bytes(uint32_t type, int64_t atoms, int64_t rank) {
    int64_t data = atoms * int64_t(atom_size(type)) + ((type & CHARACTER_LIKE) ? 1 : 0);
    return 4 * (4 + rank + (data + 3) / 4);
}

// 3!:0 y: the type code of y; rank unbounded.
static Array* type_code(Array* y, Array* self) {
    if (!y) return nullptr;
    return scalar_int(int32_t(y->type));
}

// 3!:1 y: the binary image of y, a character list: type, count, atoms, rank and the axis
// lengths as 32-bit little-endian words, then the atom bytes as they are stored, padded
// with zeros to a whole word (zeros in place of references); rank unbounded.
static Array* binary_image(Array* y, Array* self) {
    if (!y) return nullptr;
    int64_t n = image_bytes(y->type, y->atoms, y->rank);
    Array* r = new_array(CHAR, n, 1, nullptr);
    if (!r) return nullptr;
    uint8_t* p = atoms_of(r);
    std::memset(p, 0, size_t(n));
    put_word(p, y->type);
    put_word(p + 4, uint32_t(use_count(y)));
    put_word(p + 8, uint32_t(y->atoms));
    put_word(p + 12, uint32_t(y->rank));
    for (int i = 0; i < y->rank; ++i) put_word(p + 16 + 4 * i, uint32_t(y->shape[i]));
    // Boxes hold addresses of this run: their places stay zero, so that the image keeps its
    // length and layout and shows nothing of the heap.
    if (!(y->type & REFERENCE_TYPES))
        std::memcpy(p + 16 + 4 * size_t(y->rank), atoms_of(y), size_t(y->atoms) * atom_size(y->type));
    return r;
}

// 3!:2 y: the array whose binary image is the character list y; rank 1. domain error: y
// not characters, a type other than BOOL, CHAR, INT, FLOAT or COMPLEX, or a BOOL atom
// other than 0 or 1; rank error: a negative rank; length error: an image too short for
// its header or its atoms, a negative length, axis lengths whose product is not the atom
// count, or a length that rounded up to whole words is not the one the header implies.
static Array* from_binary_image(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, from_binary_image);
    if (y->atoms && y->type != CHAR) return signal_error(DOMAIN_ERROR);
    int64_t length = y->atoms;
    const uint8_t* p = atoms_of(y);
    if (length < 16) return signal_error(LENGTH_ERROR);
    uint32_t type = get_word(p);
    if (type != BOOL && type != CHAR && type != INT && type != FLOAT && type != COMPLEX)
        return signal_error(DOMAIN_ERROR);
    int32_t atoms = int32_t(get_word(p + 8));
    int32_t rank = int32_t(get_word(p + 12));
    if (rank < 0) return signal_error(RANK_ERROR);
    if (rank > MAX_RANK) return signal_error(LIMIT_ERROR);
    if (atoms < 0 || 16 + 4 * int64_t(rank) > length) return signal_error(LENGTH_ERROR);
    std::vector<int32_t> shape(size_t(rank) + 1);
    int64_t product = 1;
    bool any_zero = false;
    for (int i = 0; i < rank; ++i) {
        int32_t n = int32_t(get_word(p + 16 + 4 * i));
        if (n < 0) return signal_error(LENGTH_ERROR);
        shape[size_t(i)] = n;
        any_zero |= n == 0;
        if (product <= INT32_MAX) product *= n;  // held once past any count
    }
    if ((any_zero ? 0 : product) != atoms) return signal_error(LENGTH_ERROR);
    if ((length + 3) / 4 * 4 != image_bytes(type, atoms, rank)) return signal_error(LENGTH_ERROR);
    // The rounding allows for dropped padding only: every atom byte must be there.
    int64_t data = int64_t(atoms) * int64_t(atom_size(type));
    const uint8_t* from = p + 16 + 4 * size_t(rank);
    if (16 + 4 * int64_t(rank) + data > length) return signal_error(LENGTH_ERROR);
    if (type == BOOL)
        for (int64_t i = 0; i < data; ++i)
            if (from[i] > 1) return signal_error(DOMAIN_ERROR);
    Array* r = new_array(type, atoms, rank, shape.data());
    if (!r) return nullptr;
    std::memcpy(atoms_of(r), from, size_t(data));
    return r;
}

// ---- family 4: names ----------------------------------------------------------------

// Name class of a value: 0 none, 2 noun, 3 verb, 4 adverb, 5 conjunction.
static int class_of(Array* v) {
    if (!v || v == mark) return 0;
    if (is_noun(v)) return 2;
    switch (v->type) {
    case VERB: return 3;
    case ADVERB: return 4;
    case CONJUNCTION: return 5;
    default: return 0;
    }
}

// 4!:0 y: the name class of the boxed name y: 0 no value, 2 noun, 3 verb, 4 adverb,
// 5 conjunction, _1 a text that is not a valid name; rank 0. domain error: y not boxed,
// or a box that does not hold characters; rank error: a box holding a table.
static Array* name_class(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, name_class);
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* text = name_from_text(box_atoms(y)[0]);
    if (!text) return keep_result(nullptr, m);
    // A scalar is the id of a primitive that the text spells: no name.
    if (text->rank == 0 || !valid_name(text->atoms, char_atoms(text)))
        return keep_result(scalar_int(-1), m);
    Array* name = new_array(NAME, text->atoms, 1, nullptr);
    if (!name) return keep_result(nullptr, m);
    std::memcpy(atoms_of(name), atoms_of(text), size_t(text->atoms));
    return keep_result(scalar_int(class_of(value_of(name))), m);
}

// The names of a table whose values have a class in the set and whose first character
// passes the filter (null: any).
static void collect_names(Array* table, const bool* classes, Array* filter,
                          std::vector<std::string>* names) {
    if (!table) return;
    Array** slots = box_atoms(table);
    for (int64_t s = 0; s < table->atoms; ++s) {
        Array* name = slots[2 * s];
        Array* value = slots[2 * s + 1];
        if (!name || !value || value == mark || !classes[class_of(value)]) continue;
        const char* bytes = char_atoms(name);
        if (!valid_name(name->atoms, bytes)) continue;  // the arguments of a definition
        if (filter && !std::memchr(char_atoms(filter), bytes[0], size_t(filter->atoms))) continue;
        names->emplace_back(bytes, size_t(name->atoms));
    }
}

// [x] 4!:1 y: the sorted list of boxed names, without repeats, whose values have one of
// the classes y (class 1 selects none), local names included while a definition runs;
// x keeps only the names whose first character is in the character list x. Ranks
// unbounded. domain error: a class that is not an integer from 1 to 5, or x not characters.
static Array* list_names(Array* x, Array* y) {
    Mark m = temp_mark();
    if (x && !check_text_argument(x)) return nullptr;
    Array* codes = to_int(y);
    if (!codes) return keep_result(nullptr, m);
    bool classes[6] = {};
    for (int64_t i = 0; i < codes->atoms; ++i) {
        int32_t c = int_atoms(codes)[i];
        if (c < 1 || c > 5) return keep_result(signal_error(DOMAIN_ERROR), m);
        classes[c] = true;
    }
    classes[1] = false;
    std::vector<std::string> names;
    collect_names(global_symbols, classes, x, &names);  // an empty x keeps none
    collect_names(call_context.local_symbols, classes, x, &names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    Array* r = new_array(BOXED, int64_t(names.size()), 1, nullptr);
    if (!r) return keep_result(nullptr, m);
    for (size_t i = 0; i < names.size(); ++i) {
        Array* text = string_noun(int64_t(names[i].size()), names[i].data());
        if (!text) return keep_result(nullptr, m);
        box_atoms(r)[i] = text;
    }
    return keep_result(r, m);
}

static Array* name_list(Array* y, Array* self) {
    if (!y) return nullptr;
    return list_names(nullptr, y);
}

static Array* name_list_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return list_names(x, y);
}

// 4!:55 y and 4!:56 y: erase the boxed name y, an ordinary name (55) or one ending in ':'
// (56); rank 0. 1 when erased or without a value; 0 when it is of the other kind or not
// a valid name. domain error: y not boxed.
static Array* erase_names(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, erase_names);
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    int r = erase_name(y, false);
    return error_pending() ? nullptr : scalar_bool(r != 0);
}

static Array* erase_protected(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, erase_protected);
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    int r = erase_name(y, true);
    return error_pending() ? nullptr : scalar_bool(r != 0);
}

// ---- family 5: representations of named entities ------------------------------------

// 5!:n y for n 1 to 5: representation n (the builders of the display forms) of the value
// of the boxed name y. ill-formed name: not a valid name; value error: no value.
static Array* represent_named(Array* y, int form) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* name = name_of_value(y);
    if (!name) return keep_result(nullptr, m);
    Array* v = value_of(name);
    if (!v) return keep_result(signal_error(VALUE_ERROR), m);
    RepresentationBuilder builder = representation_builders[form];
    Array* text = string_noun(name->atoms, char_atoms(name));
    if (!text) return keep_result(nullptr, m);
    return keep_result(builder(hold_value(v), text), m);
}

static Array* atomic_representation(Array* y, Array* self) { return represent_named(y, 1); }

static Array* boxed_representation(Array* y, Array* self) { return represent_named(y, 2); }
static Array* record_representation(Array* y, Array* self) { return represent_named(y, 3); }
static Array* tree_representation(Array* y, Array* self) { return represent_named(y, 4); }
static Array* linear_representation(Array* y, Array* self) { return represent_named(y, 5); }

// ---- family 6: time -------------------------------------------------------------------

// The session clock starts when the program is loaded, before start-up runs.
static const std::chrono::steady_clock::time_point load_time = std::chrono::steady_clock::now();

static double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// 6!:0 y: year, month, day, hour, minute and second of the local time now.
static Array* local_time(Array* y, Array* self) {
    if (!y) return nullptr;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    if (!localtime_r(&now, &t)) return signal_error(INTERFACE_ERROR);
    Array* r = new_array(INT, 6, 1, nullptr);
    if (!r) return nullptr;
    int32_t* v = int_atoms(r);
    v[0] = t.tm_year + 1900;
    v[1] = t.tm_mon + 1;
    v[2] = t.tm_mday;
    v[3] = t.tm_hour;
    v[4] = t.tm_min;
    v[5] = t.tm_sec;
    return r;
}

// 6!:1 y: seconds since start-up, in hundredths.
static Array* session_seconds(Array* y, Array* self) {
    if (!y) return nullptr;
    return scalar_float(std::floor(seconds_since(load_time) * 100) / 100);
}

// Average seconds of count runs of the sentence y (0 for no run); null after its error.
static Array* time_runs(Array* y, int64_t count) {
    if (count == 0) return scalar_float(0);
    if (!check_text_argument(y)) return nullptr;
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < count; ++i) {
        Mark m = temp_mark();
        Array* v = run_sentence(y);
        pop_to(m);
        if (!v) return nullptr;
    }
    return scalar_float(seconds_since(start) / double(count));
}

// [x] 6!:2 y: seconds taken to run the sentence y, averaged over x runs; ranks 1, 0 1.
// domain error: x not a non-negative integer.
static Array* time_sentence(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, time_sentence);
    return time_runs(y, 1);
}

static Array* time_sentence_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 0 || y->rank > 1) return service_cells(x, y, self, 0, 1, time_sentence_dyad);
    Mark m = temp_mark();
    Array* n = to_int(x);
    if (!n) return keep_result(nullptr, m);
    if (int_atoms(n)[0] < 0) return keep_result(signal_error(DOMAIN_ERROR), m);
    return keep_result(time_runs(y, int_atoms(n)[0]), m);
}

// 6!:3 y: waits y seconds, a second at a time, and gives y; rank 0. A break or a pending
// error ends the wait with null. domain error: y not a finite number of at least 0.
static Array* wait_seconds(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, wait_seconds);
    double left;
    if (!number_of(y, &left)) return nullptr;
    if (!(left >= 0) || !std::isfinite(left)) return signal_error(DOMAIN_ERROR);
    while (left > 0) {
        double step = left < 1 ? left : 1;
        timespec pause{time_t(step), long((step - std::floor(step)) * 1e9)};
        nanosleep(&pause, nullptr);  // an interrupt ends it early; the poll below sees it
        left -= step;
        if (poll_interrupt()) return nullptr;
    }
    return y;
}

// ---- family 7: space ------------------------------------------------------------------

// 7!:0 y: bytes in use now.
static Array* space_in_use(Array* y, Array* self) {
    if (!y) return nullptr;
    return counter_scalar(memory_stats.in_use);
}

// 7!:1 y: bytes allocated since start-up.
static Array* space_total(Array* y, Array* self) {
    if (!y) return nullptr;
    return counter_scalar(memory_stats.total);
}

// 7!:2 y: how far the bytes in use rose above their level before the sentence y while
// it ran; rank 1. The high-water mark of the enclosing line is kept.
static Array* space_of_sentence(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, space_of_sentence);
    int64_t outer_high = memory_stats.high_water;
    int64_t before = memory_stats.in_use;
    memory_stats.high_water = before;
    Mark m = temp_mark();
    Array* v = run_sentence(y);
    int64_t rise = memory_stats.high_water - before;
    pop_to(m);
    memory_stats.high_water = std::max(outer_high, memory_stats.high_water);
    if (!v) return nullptr;
    return counter_scalar(rise);
}

// ---- family 9: settings ---------------------------------------------------------------
// Settings live outside the workspace (they are no value of the session), so setting one
// changes no count of bytes in use. A failing setter changes nothing.

// 9!:0 y: the random seed.
static Array* seed_read(Array* y, Array* self) {
    if (!y) return nullptr;
    return scalar_int(random_seed);
}

// 9!:1 y: sets the random seed. domain error: y not one integer with 0 < y < 2147483646.
static Array* seed_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!(y->type & NUMERIC) || y->atoms != 1) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* n = to_int(y);
    if (!n) return keep_result(nullptr, m);
    int32_t s = int_atoms(n)[0];
    pop_to(m);
    if (s <= 0 || s >= 2147483646) return signal_error(DOMAIN_ERROR);
    random_seed = s;
    return empty;
}

constexpr int FORM_LIMIT = 5;
alignas(8) static uint8_t forms_storage[64];  // an INT list of at most five codes
static Array* standard_forms;                 // the start-up list once replaced

// 9!:2 y: the display forms of verbs.
static Array* forms_read(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!display_settings.forms) return int_range(1, 2, 0);
    Array* r = new_array(INT, display_settings.forms->atoms, 1, nullptr);
    if (r) std::memcpy(int_atoms(r), int_atoms(display_settings.forms), 4 * size_t(display_settings.forms->atoms));
    return r;
}

// 9!:3 y: sets the display forms. rank error: y above rank 1; domain error: not integers,
// or a value repeated; index error: a value outside 1 to 5.
static Array* forms_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return signal_error(RANK_ERROR);
    Mark m = temp_mark();
    Array* codes = to_int(y);
    if (!codes) return keep_result(nullptr, m);
    std::vector<int32_t> v(int_atoms(codes), int_atoms(codes) + codes->atoms);
    pop_to(m);
    std::vector<int32_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return signal_error(DOMAIN_ERROR);  // a form repeated
    for (int32_t c : v)
        if (c < 1 || c > FORM_LIMIT) return signal_error(INDEX_ERROR);
    Array* forms = reinterpret_cast<Array*>(forms_storage);
    static_assert(sizeof forms_storage >= 24 + 4 * FORM_LIMIT);
    forms->type = INT;
    forms->count = PERMANENT;
    forms->atoms = int32_t(v.size());
    forms->rank = 1;
    forms->shape[0] = int32_t(v.size());
    std::copy(v.begin(), v.end(), int_atoms(forms));
    if (display_settings.forms != forms) standard_forms = display_settings.forms;
    display_settings.forms = forms;
    return empty;
}

constexpr int PROMPT_LIMIT = 20;
static char prompt_storage[PROMPT_LIMIT + 1];

// 9!:4 y: the prompt.
static Array* prompt_read(Array* y, Array* self) {
    if (!y) return nullptr;
    return c_string_noun(output_state.prompt);
}

// 9!:5 y: sets the prompt. domain error: not characters, or a zero character; rank
// error: a table; limit error: more than 20 characters.
static Array* prompt_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!check_text_argument(y)) return nullptr;
    int64_t n = y->type == CHAR ? y->atoms : 0;
    if (n > PROMPT_LIMIT) return signal_error(LIMIT_ERROR);
    if (std::memchr(char_atoms(y), 0, size_t(n))) return signal_error(DOMAIN_ERROR);
    std::memcpy(prompt_storage, char_atoms(y), size_t(n));
    prompt_storage[n] = 0;
    output_state.prompt = prompt_storage;
    return empty;
}

// 9!:6 y: the 11 box-drawing characters.
static Array* box_chars_read(Array* y, Array* self) {
    if (!y) return nullptr;
    return string_noun(11, reinterpret_cast<const char*>(display_settings.box_chars));
}

// 9!:7 y: sets the box-drawing characters. length error: not exactly 11; domain error:
// not characters; rank error: a table.
static Array* box_chars_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!check_text_argument(y)) return nullptr;
    if (y->atoms != 11) return signal_error(LENGTH_ERROR);
    std::memcpy(display_settings.box_chars, char_atoms(y), 11);
    return empty;
}

// 9!:8 y: the 19 error messages, a boxed list.
static Array* messages_read(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* r = new_array(BOXED, ERROR_COUNT, 1, nullptr);
    if (!r) return nullptr;
    for (int n = 1; n <= ERROR_COUNT; ++n) {
        int64_t length;
        const char* text = message_text(n, &length);
        Array* t = string_noun(length, text);
        if (!t) return keep_result(nullptr, m);
        box_atoms(r)[n - 1] = t;
    }
    return keep_result(r, m);
}

// The message list made by the last 9!:9: one block outside the workspace holding the
// boxed list of 20 and its texts, all permanent. The list made at start-up is permanent
// too and is kept here once replaced.
static void* message_block;
static Array* standard_message_list;

// 9!:9 y: replaces the 19 error messages. rank error: y not a list; length error: not
// 19 items; domain error: not boxed, or an item that is not a character list.
static Array* messages_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank != 1) return signal_error(RANK_ERROR);
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    if (y->atoms != ERROR_COUNT) return signal_error(LENGTH_ERROR);
    Array** items = box_atoms(y);
    size_t list_bytes = (header_bytes(1) + (ERROR_COUNT + 1) * sizeof(Array*) + 7) & ~size_t(7);
    size_t total = list_bytes + ((header_bytes(1) + 1 + 7) & ~size_t(7));
    for (int i = 0; i < ERROR_COUNT; ++i) {
        Array* t = items[i];
        if (t->rank > 1 || (t->atoms && t->type != CHAR)) return signal_error(DOMAIN_ERROR);
        total += (header_bytes(1) + size_t(t->atoms) + 1 + 7) & ~size_t(7);
    }
    void* block = std::calloc(1, total);
    if (!block) return signal_error(WS_FULL);
    uint8_t* at = static_cast<uint8_t*>(block);
    auto place = [&at](uint32_t type, int32_t atoms, size_t atom_bytes) {
        Array* a = reinterpret_cast<Array*>(at);
        a->type = type;
        a->count = PERMANENT;
        a->atoms = atoms;
        a->rank = 1;
        a->shape[0] = atoms;
        at += (header_bytes(1) + atom_bytes + 7) & ~size_t(7);
        return a;
    };
    Array* list = place(BOXED, ERROR_COUNT + 1, (ERROR_COUNT + 1) * sizeof(Array*));
    box_atoms(list)[0] = place(CHAR, 0, 1);
    for (int i = 0; i < ERROR_COUNT; ++i) {
        int32_t n = items[i]->type == CHAR ? items[i]->atoms : 0;
        Array* text = place(CHAR, n, size_t(n) + 1);  // the zero after the text is calloc's
        std::memcpy(char_atoms(text), char_atoms(items[i]), size_t(n));
        box_atoms(list)[i + 1] = text;
    }
    if (!standard_message_list) standard_message_list = error_messages;
    std::free(message_block);
    message_block = block;
    error_messages = list;
    return empty;
}

// ---- the table of services ------------------------------------------------------------


constexpr uint8_t U = UNBOUNDED;

const ServiceRow* host_service_rows;
int host_service_count;

// Services of parts not built yet answer "nonce error" in the valences they will have.
static const ServiceRow service_rows[] = {
    {0, 0, VERB, domain_error_monad, nullptr, 1, 0, 0},
    {0, 1, VERB, start_program, nullptr, 1, 0, 0},
    {1, 0, VERB, nonce_monad, nullptr, U, 0, 0},
    {1, 1, VERB, read_file, nullptr, 0, 0, 0},
    {1, 2, VERB, nullptr, write_file, 0, U, 0},
    {1, 3, VERB, nullptr, append_file, 0, U, 0},
    {1, 4, VERB, file_size, nullptr, 0, 0, 0},
    {1, 11, VERB, read_part, nullptr, 1, 0, 0},
    {1, 12, VERB, nullptr, write_part, 0, U, 1},
    {1, 55, VERB, erase_file, nullptr, 0, 0, 0},
    {2, 0, VERB, nullptr, stored_classes, 0, 0, 0},
    {2, 1, VERB, stored_names, nullptr, 0, 0, 0},
    {2, 2, VERB, save_all, save_names, 0, 0, 0},
    {2, 3, VERB, nonce_monad, nonce_dyad, 0, 0, 0},
    {2, 4, VERB, load_all, load_names, 0, 0, 0},
    {2, 5, VERB, load_undefined, load_undefined_names, 0, 0, 0},
    {2, 55, VERB, nullptr, erase_stored, 0, 0, 0},
    {3, 0, VERB, type_code, nullptr, U, 0, 0},
    {3, 1, VERB, binary_image, nullptr, U, 0, 0},
    {3, 2, VERB, from_binary_image, nullptr, 1, 0, 0},
    {4, 0, VERB, name_class, nullptr, 0, 0, 0},
    {4, 1, VERB, name_list, name_list_dyad, U, U, U},
    {4, 55, VERB, erase_names, nullptr, 0, 0, 0},
    {4, 56, VERB, erase_protected, nullptr, 0, 0, 0},
    {5, 0, ADVERB, rebuild_adverb, nullptr, 0, 0, 0},
    {5, 1, VERB, atomic_representation, nullptr, U, 0, 0},
    {5, 2, VERB, boxed_representation, nullptr, U, 0, 0},
    {5, 3, VERB, record_representation, nullptr, U, 0, 0},
    {5, 4, VERB, tree_representation, nullptr, U, 0, 0},
    {5, 5, VERB, linear_representation, nullptr, U, 0, 0},
    {6, 0, VERB, local_time, nullptr, U, 0, 0},
    {6, 1, VERB, session_seconds, nullptr, U, 0, 0},
    {6, 2, VERB, time_sentence, time_sentence_dyad, 1, 0, 1},
    {6, 3, VERB, wait_seconds, nullptr, 0, 0, 0},
    {7, 0, VERB, space_in_use, nullptr, U, 0, 0},
    {7, 1, VERB, space_total, nullptr, U, 0, 0},
    {7, 2, VERB, space_of_sentence, nullptr, 1, 0, 0},
    {9, 0, VERB, seed_read, nullptr, U, 0, 0},
    {9, 1, VERB, seed_set, nullptr, U, 0, 0},
    {9, 2, VERB, forms_read, nullptr, U, 0, 0},
    {9, 3, VERB, forms_set, nullptr, U, 0, 0},
    {9, 4, VERB, prompt_read, nullptr, U, 0, 0},
    {9, 5, VERB, prompt_set, nullptr, U, 0, 0},
    {9, 6, VERB, box_chars_read, nullptr, U, 0, 0},
    {9, 7, VERB, box_chars_set, nullptr, U, 0, 0},
    {9, 8, VERB, messages_read, nullptr, U, 0, 0},
    {9, 9, VERB, messages_set, nullptr, U, 0, 0},
    {9, 10, VERB, threads_read, nullptr, U, 0, 0},
    {9, 11, VERB, threads_set, nullptr, U, 0, 0},
    {13, 0, VERB, csv_boxed, nullptr, U, 0, 0},
    {13, 1, VERB, csv_numbers, csv_numbers_dyad, U, U, U},
    {13, 2, VERB, csv_numbers_full, csv_numbers_full_dyad, U, U, U},
    {13, 3, VERB, nullptr, csv_write, 0, U, U},
    {13, 4, VERB, numbers_from_text, numbers_from_text_dyad, U, U, U},
    {13, 5, VERB, npy_read, npy_read_dyad, U, U, U},
    {13, 6, VERB, nullptr, npy_write, 0, U, U},
    {13, 7, VERB, npy_map, nullptr, U, 0, 0},
    {13, 8, VERB, npy_map_writable, nullptr, U, 0, 0},
    {13, 9, VERB, nullptr, raw_map, 0, U, U},
    {13, 10, VERB, npy_describe, nullptr, U, 0, 0},
    {13, 11, VERB, nullptr, map_write, 0, U, U},
    {15, 0, VERB, plot_monad, plot_dyad, U, U, U},
    {128, 0, VERB, qr_service, nullptr, 2, 0, 0},
    {128, 1, VERB, triangular_inverse_service, nullptr, 2, 0, 0},
};

static const ServiceRow* find_service(int32_t family, int32_t number) {
    if (family == 10) return nullptr;  // its table has no rows
    for (const ServiceRow& row : service_rows)
        if (row.family == family && row.number == number) return &row;
    for (int i = 0; i < host_service_count; ++i)
        if (host_service_rows[i].family == family && host_service_rows[i].number == number)
            return &host_service_rows[i];
    return nullptr;
}

// An operand of !: as an integer; false after "domain error" (not a number, not an
// integer) or "rank error" (not a scalar).
static bool operand_of(Array* a, int32_t* value) {
    if (!is_noun(a) || !(a->type & NUMERIC)) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (a->rank != 0) {
        signal_error(RANK_ERROR);
        return false;
    }
    Array* n = to_int(a);
    if (!n) return false;
    *value = int_atoms(n)[0];
    return true;
}

// m !: n: the verb (for 5!:0 the adverb) of service n of family m, which shows as m !: n.
// domain error: an operand that is not an integer, or a pair without a service; rank
// error: an operand that is not a scalar.
Array* foreign(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    int32_t family, number;
    if (!operand_of(x, &family) || !operand_of(y, &number)) return keep_result(nullptr, m);
    const ServiceRow* row = find_service(family, number);
    if (!row) return keep_result(signal_error(DOMAIN_ERROR), m);
    Array* f = scalar_int(family);
    Array* g = scalar_int(number);
    if (!f || !g) return keep_result(nullptr, m);
    Array* r = make_function({.id = ID_FOREIGN, .type = row->kind, .monad = row->monad,
                              .dyad = row->dyad, .f = f, .g = g, .mrank = row->mrank,
                              .lrank = row->lrank, .rrank = row->rrank});
    return keep_result(r, m);
}

}  // namespace zu
