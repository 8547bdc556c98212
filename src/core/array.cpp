// core/array.cpp: the Array record's constructors, copies and the permanent constants.
// Every constructor pushes its array on the TempStack and returns null after an error.
#include "core/array.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"

namespace zu {

// Builds, copies and fills Array records, and makes the shared constants below. new_array does the
// sizing, allocation and push; the other constructors call it and then store their atoms, passing
// its null on. Copies and fills that may be long run in pieces and poll for a break between them,
// so they can fail halfway. make_constants assigns the globals, which hold null until then, so it
// must succeed before code such as fill_atom_of reads them.
Array* alphabet;
Array* global_symbols;
Array* empty;
Array* zero;
Array* one;
Array* dash;
Array* imaginary_unit;
Array* ace;
Array* minus_one;
Array* two;
Array* mark;
Array* pi_value;
Array* infinity;
Array* error_messages;
double positive_infinity = std::numeric_limits<double>::infinity();
double quiet_nan;
Array* take_fill;

// The header sees FunctionRecord only as an incomplete type and has to state its size as a number;
// a change to the record's fields stops the build here until that number follows.
static_assert(sizeof(FunctionRecord) == FUNCTION_RECORD_BYTES);
static_assert(atom_size(BOOL) == 1 && atom_size(CHAR) == 1 && atom_size(NAME) == 1);
static_assert(atom_size(INT) == 4 && atom_size(LPAREN) == 4 && atom_size(RPAREN) == 4 &&
              atom_size(ASSIGN) == 4 && atom_size(MARK) == 4);
static_assert(atom_size(FLOAT) == 8 && atom_size(COMPLEX) == 16);
static_assert(atom_size(BOXED) == sizeof(Array*) && atom_size(BOXFILL) == 2 * sizeof(Array*) &&
              atom_size(SYMTAB) == 2 * sizeof(Array*));
static_assert(atom_size(VERB) == sizeof(FunctionRecord) && atom_size(ADVERB) == sizeof(FunctionRecord) &&
              atom_size(CONJUNCTION) == sizeof(FunctionRecord));
// Codes outside the table give 0: no bit, two bits (3), and single bits above SYMTAB.
static_assert(atom_size(0) == 0 && atom_size(3) == 0 && atom_size(0x10000) == 0 &&
              atom_size(0x80000000u) == 0);

// error_pending is read before signal_error, which would otherwise make every call look like a
// repeat. Only the first error in a chain writes the report; the 0 returned tells callers such as
// new_array to give up.
size_t bad_type_code(uint32_t type) {
    bool first = !error_pending();
    signal_error(SYSTEM_ERROR);
    if (first) {
        char text[40];
        std::snprintf(text, sizeof text, "bp: 0x%lx", static_cast<unsigned long>(type));
        if (report_writer) report_writer(text);
    }
    return 0;
}

// Atoms are left uninitialised except for reference types, so the caller must store them. atoms is
// not checked against the product of shape, and shape is read only for rank 2 and up, since a list
// takes its one length from atoms.
Array* new_array(uint32_t type, int64_t atoms, int64_t rank, const int32_t* shape) {
    if (rank >= 128 || rank < 0) return signal_error(LIMIT_ERROR);
    size_t bpa = bytes_per_atom(type);
    if (bpa == 0) return nullptr;
    if (atoms < 0 || atoms > INT32_MAX) return signal_error(WS_FULL);  // cannot be represented
    // BOOL, CHAR and NAME data get one spare byte, set to zero below, so that text can be read as
    // a C string.
    size_t extra = (type & CHARACTER_LIKE) ? 1 : 0;
    // Rounded up to a multiple of 8. A CHAR list of 5 has a header of 24 bytes, then 5 atoms and
    // the spare byte: 30, so 32 are allocated. At most 2^31 - 1 atoms of at most 48 bytes cannot
    // overflow 64 bits.
    int64_t bytes = int64_t(header_bytes(rank) + size_t(atoms) * bpa + extra + 7) & ~int64_t(7);
    Array* a = static_cast<Array*>(allocate_block(bytes));
    if (!a) return nullptr;
    a->type = 0;
    a->count = 1;
    a->atoms = int32_t(atoms);
    a->rank = int32_t(rank);
    if (type & REFERENCE_TYPES) {
        static const uint8_t nothing = 0;  // a long list of boxes answers a break while zeroed
        // Zeroes all that follows the four fixed fields, so every reference starts as null and a
        // partly filled array can be walked.
        if (!fill_bytes(size_t(bytes) - 16, a->shape, 1, &nothing)) {
            // The block is not on the TempStack yet, so no pop would free it.
            free_block(a, bytes);
            return nullptr;
        }
    } else if (extra) {
        atoms_of(a)[atoms] = 0;
    }
    // The shape has to be stored after the zeroing above, which runs over the shape words too.
    if (rank == 1) {
        a->shape[0] = int32_t(atoms);
    } else if (rank > 1 && shape) {
        std::memcpy(a->shape, shape, 4 * size_t(rank));
    }
    return push_new_array(a, type);
}

// A shallow copy: references are copied as pointers, so the items stay shared with a. deep_copy
// replaces them afterwards.
Array* copy_array(Array* a) {
    if (!a) return nullptr;
    Array* r = new_array(a->type, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    if (!copy_bytes(atoms_of(r), atoms_of(a), size_t(a->atoms) * atom_size(a->type))) return nullptr;
    return r;
}

// Copies a and, in place, every reference inside it. The nesting is walked with a
// work list (a TempStack list that doubles as it fills) so that deep boxes cannot exhaust
// the C++ stack, and a refusal is "ws full".
Array* deep_copy(Array* a) {
    if (!a) return nullptr;
    Mark m = temp_mark();
    Array* top = copy_array(a);
    Array* work = new_array(BOXED, 64, 1, nullptr);
    if (!top || !work) return keep_result(nullptr, m);
    int64_t pending = 0;
    // The work list holds copies whose own references still point at the originals.
    box_atoms(work)[pending++] = top;
    while (pending) {
        Array* c = box_atoms(work)[--pending];
        if (!has_refs(c)) continue;
        int64_t n;
        Array** refs = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i) {
            if (!refs[i]) continue;
            Array* d = copy_array(refs[i]);
            if (!d) return keep_result(nullptr, m);
            // c is itself a fresh copy, so the original is not altered. An item reached by two
            // references is copied twice.
            refs[i] = d;
            if (pending == work->atoms) {
                Array* larger = new_array(BOXED, 2 * int64_t(work->atoms), 1, nullptr);
                if (!larger) return keep_result(nullptr, m);
                std::memcpy(box_atoms(larger), box_atoms(work), size_t(pending) * sizeof(Array*));
                work = larger;
            }
            box_atoms(work)[pending++] = d;
        }
    }
    return keep_result(top, m);
}

// Copies four bytes whatever the type, so it suits the four-byte codes such as INT and MARK; the
// other sizes have their own constructors.
Array* scalar_of(uint32_t type, int32_t atom) {
    Array* a = new_array(type, 1, 0, nullptr);
    if (a) std::memcpy(atoms_of(a), &atom, 4);
    return a;
}

Array* scalar_int(int32_t v) { return scalar_of(INT, v); }

Array* scalar_char(uint8_t c) {
    Array* a = new_array(CHAR, 1, 0, nullptr);
    if (a) atoms_of(a)[0] = c;
    return a;
}

Array* scalar_bool(bool v) {
    Array* a = new_array(BOOL, 1, 0, nullptr);
    if (a) atoms_of(a)[0] = v ? 1 : 0;
    return a;
}

Array* scalar_float(double v) {
    Array* a = new_array(FLOAT, 1, 0, nullptr);
    if (a) float_atoms(a)[0] = v;
    return a;
}

Array* scalar_complex(double re, double im) {
    Array* a = new_array(COMPLEX, 1, 0, nullptr);
    if (a) complex_atoms(a)[0] = Complex{re, im};
    return a;
}

Array* name_scalar(uint8_t byte) {
    Array* a = new_array(NAME, 1, 0, nullptr);
    if (a) atoms_of(a)[0] = byte;
    return a;
}

// With length 0 bytes is not read. The bytes may include zeros, as the length alone decides how
// many are copied.
Array* string_noun(int64_t length, const char* bytes) {
    Array* a = new_array(CHAR, length, 1, nullptr);
    if (a && length) std::memcpy(atoms_of(a), bytes, size_t(length));
    return a;
}

Array* c_string_noun(const char* text) { return string_noun(int64_t(std::strlen(text)), text); }

Array* int_pair(int32_t a, int32_t b) {
    Array* r = new_array(INT, 2, 1, nullptr);
    if (r) {
        int_atoms(r)[0] = a;
        int_atoms(r)[1] = b;
    }
    return r;
}

// Bytes written between two polls for a break by the long fills and copies: a few
// milliseconds of work, so that an interrupt is answered at once.
constexpr size_t POLL_BYTES = size_t(1) << 22;

// int_range(4, 10, -3) gives 10 7 4 1. A negative n is refused by new_array.
Array* int_range(int64_t n, int32_t start, int32_t step) {
    Array* r = new_array(INT, n, 1, nullptr);
    if (!r) return nullptr;
    int32_t* p = int_atoms(r);
    constexpr int64_t piece = int64_t(POLL_BYTES / 4);
    for (int64_t from = 0; from < n; from += piece) {
        if (from && poll_interrupt()) return nullptr;  // the pop frees r
        int64_t to = std::min(n, from + piece);
        // i * step is formed in 64 bits, where it cannot overflow; only the sum is cut to 32 bits.
        for (int64_t i = from; i < to; ++i) p[i] = int32_t(int64_t(start) + i * step);
    }
    return r;
}

// The two regions must not overlap. After false the destination holds only the pieces copied so
// far.
bool copy_bytes(void* destination, const void* source, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    for (size_t done = 0; done < n; done += POLL_BYTES) {
        if (done && poll_interrupt()) return false;
        std::memcpy(d + done, s + done, std::min(POLL_BYTES, n - done));
    }
    return true;
}

bool fill_bytes(size_t total, void* destination, size_t item_size, const void* item) {
    if (total == 0 || item_size == 0) return true;
    uint8_t* d = static_cast<uint8_t*>(destination);
    if (item_size == 1) {
        for (size_t done = 0; done < total; done += POLL_BYTES) {
            if (done && poll_interrupt()) return false;
            std::memset(d + done, *static_cast<const uint8_t*>(item), std::min(POLL_BYTES, total - done));
        }
        return true;
    }
    // The first copy of the item seeds the doubling. With 3-byte items and a total of 10, the
    // filled prefix grows 3, 6, 10, the last step copying only 4 bytes.
    size_t done = item_size < total ? item_size : total;
    std::memcpy(d, item, done);
    while (done < total) {  // double the filled prefix, in pieces of at most POLL_BYTES
        // The piece limit is cut to a multiple of item_size, so done stays on an item boundary
        // until the last copy and each copy from the start of d continues the pattern. For 3-byte
        // items the limit is 4194303.
        size_t n = std::min({done, total - done, POLL_BYTES - POLL_BYTES % item_size});
        if (n == 0) n = std::min(done, total - done);  // an item larger than a piece
        if (done > POLL_BYTES && poll_interrupt()) return false;
        std::memcpy(d + done, d, n);
        done += n;
    }
    return true;
}

// No axes give 1, the atom count of a scalar. INT64_MAX is more than new_array accepts, so an
// oversized shape passed on to it ends in "ws full".
int64_t axis_product(int64_t n, const int32_t* lengths) {
    for (int64_t i = 0; i < n; ++i)
        if (lengths[i] == 0) return 0;  // before any product, which could overflow first
    int64_t p = 1;
    for (int64_t i = 0; i < n; ++i)
        if (__builtin_mul_overflow(p, int64_t(lengths[i]), &p)) return INT64_MAX;
    return p;
}

// a must be BOXED. Item i becomes the pair at 2i and 2i + 1: a null, then a shallow copy of the
// item.
Array* boxed_to_boxfill(Array* a) {
    if (!a) return nullptr;
    Array* r = new_array(BOXFILL, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    Array** src = box_atoms(a);
    Array** dst = box_atoms(r);
    for (int32_t i = 0; i < a->atoms; ++i) {
        dst[2 * i] = nullptr;
        dst[2 * i + 1] = copy_array(src[i]);
        if (!dst[2 * i + 1]) return nullptr;
    }
    return r;
}

// Anything but a scalar comes back as the same array, not a copy, so the caller may not assume it
// can write to the result.
Array* to_rank_list(Array* a) {
    if (!a || a->rank != 0) return a;
    Array* r = new_array(a->type, 1, 1, nullptr);
    if (r) std::memcpy(atoms_of(r), atoms_of(a), atom_size(a->type));
    return r;
}

// The result points at shared storage and must not be written or freed. One zero Complex serves
// all numeric types because their zeros are all zero bytes.
const void* fill_atom_of(uint32_t type) {
    static const Complex zero_atom{0, 0};
    static const char blank = ' ';
    switch (type) {
    case BOOL:
    case INT:
    case FLOAT:
    case COMPLEX: return &zero_atom;
    case CHAR: return &blank;
    case BOXED: return &box_atoms(ace)[0];
    default: return nullptr;
    }
}

// An empty array of any type passes, as the type is tested only when there are atoms. A null
// argument gives false without signalling anything.
bool check_text_argument(Array* a) {
    if (!a) return false;
    if (a->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (a->atoms && !(a->type & (CHAR | NAME))) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    return true;
}

// ---- permanent constants --------------------------------------------------------

static Array* make_permanent(Array* a) {
    if (a) a->count = PERMANENT;
    return a;
}

bool make_constants() {
    // Built from its bits so that the sign and payload are fixed, which a NaN produced by
    // arithmetic would not ensure.
    uint64_t nan_bits = uint64_t(0xfff80000) << 32;
    std::memcpy(&quiet_nan, &nan_bits, 8);
    if (!(alphabet = make_permanent(new_array(CHAR, 256, 1, nullptr)))) return false;
    for (int i = 0; i < 256; ++i) atoms_of(alphabet)[i] = uint8_t(i);
    if (!(global_symbols = make_permanent(new_array(SYMTAB, GLOBAL_SLOTS, 1, nullptr)))) return false;
    if (!(empty = make_permanent(new_array(BOOL, 0, 1, nullptr)))) return false;
    if (!(zero = make_permanent(scalar_bool(false)))) return false;
    if (!(one = make_permanent(scalar_bool(true)))) return false;
    if (!(dash = make_permanent(scalar_char('-')))) return false;
    if (!(imaginary_unit = make_permanent(scalar_complex(0, 1)))) return false;
    if (!(ace = make_permanent(new_array(BOXED, 1, 0, nullptr)))) return false;
    // empty must exist by now. No reference is added for it here, its count being PERMANENT
    // already.
    box_atoms(ace)[0] = empty;
    if (!(minus_one = make_permanent(scalar_int(-1)))) return false;
    if (!(two = make_permanent(scalar_int(2)))) return false;
    if (!(mark = make_permanent(scalar_of(MARK, 0)))) return false;
    uint64_t pi_bits = (uint64_t(0x400921fb) << 32) | 0x54442d18;
    double pi;
    std::memcpy(&pi, &pi_bits, 8);
    if (!(pi_value = make_permanent(scalar_float(pi)))) return false;
    if (!(infinity = make_permanent(scalar_float(positive_infinity)))) return false;
    // Kept in a local until every message is in place, so error_messages never refers to a partial
    // list.
    Array* messages = new_array(BOXED, ERROR_COUNT + 1, 1, nullptr);
    if (!messages) return false;
    // Entry 0 is an empty text, so that an error number indexes the list directly.
    box_atoms(messages)[0] = new_array(CHAR, 0, 1, nullptr);
    for (int n = 1; n <= ERROR_COUNT; ++n) {
        box_atoms(messages)[n] = c_string_noun(standard_messages[n]);
        if (!box_atoms(messages)[n]) return false;
    }
    add_ref_deep(messages);
    // Set after add_ref_deep, so that PERMANENT is the final count of the list itself.
    messages->count = PERMANENT;
    error_messages = messages;
    take_fill = empty;
    return true;
}

}  // namespace zu
