// core/array.h: the Array record that holds every value and token, its type codes and
// groups, the small constructors and the permanent constants made at start-up.
// Atom data starts on an 8-byte boundary after the shape; references are native pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zu {

// ---- type codes --------------------------------------------------------------
enum : uint32_t {
    BOOL = 1,
    CHAR = 2,
    INT = 4,
    FLOAT = 8,
    COMPLEX = 16,
    BOXED = 32,
    BOXFILL = 0x40,
    VERB = 0x80,
    ADVERB = 0x100,
    CONJUNCTION = 0x200,
    NAME = 0x400,
    LPAREN = 0x800,
    RPAREN = 0x1000,
    ASSIGN = 0x2000,
    MARK = 0x4000,
    SYMTAB = 0x8000,
};

// Type groups.
enum : uint32_t {
    NOUN = 0x7f,
    NUMERIC = 0x1d,
    CHARACTER_LIKE = 0x403,
    REFERENCE_TYPES = 0x83e0,
    PART_OF_SPEECH = 0x380,
};

constexpr int32_t PERMANENT = 0x3fffffff;
constexpr int MAX_RANK = 127;
constexpr int UNBOUNDED = 127;

struct Array {
    uint32_t type;
    int32_t count;
    int32_t atoms;
    int32_t rank;
    int32_t shape[];   // rank words, then the atom data on the next 8-byte boundary
};

struct Complex {
    double re, im;
};

struct FunctionRecord;

// Bytes of the header up to the first atom.
inline size_t header_bytes(int64_t rank) { return (16 + 4 * size_t(rank) + 7) & ~size_t(7); }

inline uint8_t* atoms_of(Array* a) { return reinterpret_cast<uint8_t*>(a) + header_bytes(a->rank); }
inline const uint8_t* atoms_of(const Array* a) {
    return reinterpret_cast<const uint8_t*>(a) + header_bytes(a->rank);
}
inline uint8_t* bool_atoms(Array* a) { return atoms_of(a); }
inline char* char_atoms(Array* a) { return reinterpret_cast<char*>(atoms_of(a)); }
inline int32_t* int_atoms(Array* a) { return reinterpret_cast<int32_t*>(atoms_of(a)); }
inline double* float_atoms(Array* a) { return reinterpret_cast<double*>(atoms_of(a)); }
inline Complex* complex_atoms(Array* a) { return reinterpret_cast<Complex*>(atoms_of(a)); }
inline Array** box_atoms(Array* a) { return reinterpret_cast<Array**>(atoms_of(a)); }
inline FunctionRecord* function_of(Array* a) { return reinterpret_cast<FunctionRecord*>(atoms_of(a)); }

inline bool is_noun(const Array* a) { return a && (a->type & NOUN); }
inline bool is_numeric(const Array* a) { return a && (a->type & NUMERIC); }
inline bool is_part_of_speech(const Array* a) { return a && (a->type & PART_OF_SPEECH); }
inline bool has_refs(const Array* a) { return a && (a->type & REFERENCE_TYPES); }

// Bytes of one function record (checked against the record where it is defined).
constexpr size_t FUNCTION_RECORD_BYTES = 48;

// Bytes per atom of a type code without any report: 0 for a code outside the table.
// Every valid code is one bit, so the size is a table entry at the bit's position.
constexpr size_t atom_size(uint32_t type) {
    constexpr uint8_t sizes[16] = {1, 1, 4, 8, 16, sizeof(Array*), 2 * sizeof(Array*),
                                   FUNCTION_RECORD_BYTES, FUNCTION_RECORD_BYTES,
                                   FUNCTION_RECORD_BYTES, 1, 4, 4, 4, 4, 2 * sizeof(Array*)};
    if (type == 0 || type > SYMTAB || (type & (type - 1))) return 0;
    return sizes[__builtin_ctz(type)];
}
// Signals "system error" with a "bp: 0x%lx" report for a code outside the table; 0.
size_t bad_type_code(uint32_t type);
// Bytes per atom of a type code; signals "system error" with a "bp: 0x%lx" report and
// returns 0 for a code outside the table.
inline size_t bytes_per_atom(uint32_t type) {
    size_t n = atom_size(type);
    return n ? n : bad_type_code(type);
}

// ---- constructors (every new array is on the TempStack) ---------------------
Array* new_array(uint32_t type, int64_t atoms, int64_t rank, const int32_t* shape);
Array* copy_array(Array* a);
Array* deep_copy(Array* a);
Array* scalar_int(int32_t v);
Array* scalar_char(uint8_t c);
Array* scalar_float(double v);
Array* scalar_bool(bool v);
Array* scalar_complex(double re, double im);
Array* scalar_of(uint32_t type, int32_t atom);
Array* name_scalar(uint8_t byte);
Array* string_noun(int64_t length, const char* bytes);
Array* c_string_noun(const char* text);
Array* int_pair(int32_t a, int32_t b);
Array* int_range(int64_t n, int32_t start, int32_t step);
// total bytes at destination filled with copies of the item_size bytes of item, the last
// copy cut short; false (after "break") when an interrupt stops a long fill.
bool fill_bytes(size_t total, void* destination, size_t item_size, const void* item);
// memcpy in pieces, polling for a break between them; false after "break".
bool copy_bytes(void* destination, const void* source, size_t n);
// The product of n axis lengths: 0 when one is 0, INT64_MAX when it does not fit.
int64_t axis_product(int64_t n, const int32_t* lengths);
Array* boxed_to_boxfill(Array* a);
Array* to_rank_list(Array* a);
// The fill atom of a type: 0 for numbers, a blank for characters, a box of empty for
// boxes (atom_size bytes; null for other types).
const void* fill_atom_of(uint32_t type);
// A name or character argument: CHAR or NAME (or empty) of rank at most 1.
bool check_text_argument(Array* a);

// ---- permanent constants -----------------------------------------------------
extern Array* alphabet;
extern Array* global_symbols;
extern Array* empty;
extern Array* zero;
extern Array* one;
extern Array* dash;
extern Array* imaginary_unit;
extern Array* ace;
extern Array* minus_one;
extern Array* two;
extern Array* mark;
extern Array* pi_value;
extern Array* infinity;
extern Array* error_messages;

extern double positive_infinity;
extern double quiet_nan;
// The take fill of {. (the fit conjunction sets it for one application); empty means the
// default fill of the type.
extern Array* take_fill;

constexpr int GLOBAL_SLOTS = 523;
constexpr int LOCAL_SLOTS = 61;

// Makes the permanent constants in their fixed order; false when an allocation failed.
bool make_constants();

}  // namespace zu
