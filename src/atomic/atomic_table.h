// atomic/atomic_table.h: the atomic-verb table: one row per scalar primitive with its
// boolean-function number and six (routine, flags) slots, and the run routines it names.
// Insert and the scans read slots 0 to 3; the dyad reads slots 4, 5, 2 and 3.
#pragma once
#include <array>
#include <cstdint>
#include "atomic/atomic.h"

namespace zu {

// Slot flags. The argument type is the first of ARG_BOOL, ARG_INT, ARG_FLOAT that is set,
// else COMPLEX; the result type likewise from the RESULT_ bits. Only the first of TO_FLOAT,
// TO_INT and TO_REAL that is set applies after the loop.
enum : uint32_t {
    ARG_BOOL = 0x1,
    ARG_INT = 0x2,
    ARG_FLOAT = 0x4,
    RESULT_BOOL = 0x10,
    RESULT_INT = 0x20,
    RESULT_FLOAT = 0x40,
    TO_FLOAT = 0x100,     // a result that is not FLOAT becomes FLOAT if it can
    TO_INT = 0x200,       // a FLOAT result becomes INT when every atom fits
    TO_REAL = 0x400,      // not INT: FLOAT if it can, then INT if it can
    ASSOCIATIVE = 0x800,  // for insert and the scans only
};

struct AtomicSlot {
    AtomRun run;
    uint32_t flags;
    // When set, an INT routine that writes INT atoms and reports overflow; the dyad runs
    // it first and takes run (INT to FLOAT) only when some atom does not fit. The result
    // is the same as run followed by the TO_INT demotion.
    AtomRun checked = nullptr;
};

struct AtomicRow {
    uint8_t id;
    uint8_t boolean_function;  // bit 3 f(0,0), bit 2 f(0,1), bit 1 f(1,0), bit 0 f(1,1)
    AtomicSlot slots[6];
};

constexpr int ATOMIC_ROW_COUNT = 21;  // row 0 is all zero
extern const AtomicRow atomic_rows[ATOMIC_ROW_COUNT];
// Row of each primitive id, 0 when the primitive is not atomic.
extern const std::array<uint8_t, 256> atomic_row_map;

inline const AtomicRow* atomic_row_of(uint8_t id) {
    int r = atomic_row_map[id];
    return r ? &atomic_rows[r] : nullptr;
}
// The slot the dyad uses for working type t (the larger effective argument type).
inline int dyad_slot_of(uint32_t t) { return t == BOOL ? 4 : t == INT ? 5 : t == FLOAT ? 2 : 3; }
// The slot insert and the scans use for an argument of type t.
inline int insert_slot_of(uint32_t t) { return t == BOOL ? 0 : t == INT ? 1 : t == FLOAT ? 2 : 3; }
inline uint32_t argument_type_of(uint32_t flags) {
    return flags & ARG_BOOL ? BOOL : flags & ARG_INT ? INT : flags & ARG_FLOAT ? FLOAT : COMPLEX;
}
inline uint32_t result_type_of(uint32_t flags) {
    return flags & RESULT_BOOL ? BOOL : flags & RESULT_INT ? INT : flags & RESULT_FLOAT ? FLOAT : COMPLEX;
}
// One dyad of a row on two real atoms without arrays (see atomic_table.cpp): ATOMS_DONE
// with the result atom in z (8 bytes of room) and its type in *type, ATOMS_FAILED after
// an error, NOT_DONE when only the general path can do it.
enum { NOT_DONE, ATOMS_DONE, ATOMS_FAILED };
int scalar_atoms_dyad(const AtomicRow& row, uint32_t tx, const void* x, uint32_t ty, const void* y,
                      uint32_t* type, void* z);
// x and y paired by frames and cells at signed cell ranks, the routine applied over
// runs of atoms; the result has type result_type. The arguments have one common type
// unless one has no atoms. *overflow is set (and the result is unfinished) when a
// checked routine reports an atom that does not fit; null after an error.
Array* agree_ranked(Array* x, Array* y, uint32_t result_type, AtomRun routine, int left_rank,
                    int right_rank, bool* overflow);
// The post-processing of a slot's flags applied to a result (TO_FLOAT, TO_INT, TO_REAL).
Array* post_process(Array* z, uint32_t flags);
// routine over a run of n atom pairs at x, y and z (atom sizes xs, ys, zs; the stride
// says which side stays on its one atom), in pieces: shared among the threads when the
// run is long and the routine signals nothing, the break polled between pieces. False
// when a checked routine reported an atom that does not fit, or after a break or an
// error (then pending).
bool run_atoms(AtomRun routine, const uint8_t* x, const uint8_t* y, uint8_t* z, int64_t n, int stride,
               size_t xs, size_t ys, size_t zs);
// Whether the routine may run on the pool's threads: it neither signals nor allocates.
bool runs_on_threads(AtomRun routine);

// ---- run routines, by the file that holds them ----------------------------------------
// Names read operation_argument[_result]; BOOL routines work on bytes holding 0 or 1.
// atomic/arith.cpp
bool add_bool(const void*, const void*, void*, int64_t, int);          // BOOL -> INT
bool add_int_checked(const void*, const void*, void*, int64_t, int);   // INT -> INT
bool add_int_float(const void*, const void*, void*, int64_t, int);     // INT -> FLOAT
bool add_float(const void*, const void*, void*, int64_t, int);
bool add_complex(const void*, const void*, void*, int64_t, int);
bool subtract_bool(const void*, const void*, void*, int64_t, int);     // BOOL -> INT
bool subtract_int_checked(const void*, const void*, void*, int64_t, int);
bool subtract_int_float(const void*, const void*, void*, int64_t, int);
bool subtract_float(const void*, const void*, void*, int64_t, int);
bool subtract_complex(const void*, const void*, void*, int64_t, int);
bool times_int_checked(const void*, const void*, void*, int64_t, int);
bool times_int_float(const void*, const void*, void*, int64_t, int);
bool times_float(const void*, const void*, void*, int64_t, int);
bool times_complex(const void*, const void*, void*, int64_t, int);
bool divide_bool(const void*, const void*, void*, int64_t, int);       // BOOL -> FLOAT
bool divide_int(const void*, const void*, void*, int64_t, int);        // INT -> FLOAT
bool divide_float(const void*, const void*, void*, int64_t, int);
bool divide_complex(const void*, const void*, void*, int64_t, int);
bool residue_int(const void*, const void*, void*, int64_t, int);
bool residue_float(const void*, const void*, void*, int64_t, int);
bool residue_complex(const void*, const void*, void*, int64_t, int);
bool min_int(const void*, const void*, void*, int64_t, int);
bool min_float(const void*, const void*, void*, int64_t, int);
bool max_int(const void*, const void*, void*, int64_t, int);
bool max_float(const void*, const void*, void*, int64_t, int);
bool power_complex(const void*, const void*, void*, int64_t, int);
bool binomial_float(const void*, const void*, void*, int64_t, int);
bool binomial_complex(const void*, const void*, void*, int64_t, int);  // "nonce error"
// atomic/compare.cpp
bool and_bool(const void*, const void*, void*, int64_t, int);
bool or_bool(const void*, const void*, void*, int64_t, int);
bool nand_bool(const void*, const void*, void*, int64_t, int);
bool nor_bool(const void*, const void*, void*, int64_t, int);
bool less_bool(const void*, const void*, void*, int64_t, int);
bool less_equal_bool(const void*, const void*, void*, int64_t, int);
bool greater_bool(const void*, const void*, void*, int64_t, int);
bool greater_equal_bool(const void*, const void*, void*, int64_t, int);
bool equal_bool(const void*, const void*, void*, int64_t, int);
bool not_equal_bool(const void*, const void*, void*, int64_t, int);
bool less_int(const void*, const void*, void*, int64_t, int);
bool less_equal_int(const void*, const void*, void*, int64_t, int);
bool greater_int(const void*, const void*, void*, int64_t, int);
bool greater_equal_int(const void*, const void*, void*, int64_t, int);
bool equal_int(const void*, const void*, void*, int64_t, int);
bool not_equal_int(const void*, const void*, void*, int64_t, int);
bool less_float(const void*, const void*, void*, int64_t, int);
bool less_equal_float(const void*, const void*, void*, int64_t, int);
bool greater_float(const void*, const void*, void*, int64_t, int);
bool greater_equal_float(const void*, const void*, void*, int64_t, int);
bool equal_float(const void*, const void*, void*, int64_t, int);
bool not_equal_float(const void*, const void*, void*, int64_t, int);
bool equal_complex(const void*, const void*, void*, int64_t, int);
bool not_equal_complex(const void*, const void*, void*, int64_t, int);
bool gcd_int(const void*, const void*, void*, int64_t, int);
bool gcd_float(const void*, const void*, void*, int64_t, int);
bool gcd_complex(const void*, const void*, void*, int64_t, int);
bool lcm_int_float(const void*, const void*, void*, int64_t, int);     // INT -> FLOAT
bool lcm_float(const void*, const void*, void*, int64_t, int);
bool lcm_complex(const void*, const void*, void*, int64_t, int);
// atomic/circle.cpp
bool circle_complex(const void*, const void*, void*, int64_t, int);

}  // namespace zu
