// atomic/convert.cpp: conversions between the numeric types and the demotions.
// Promotions are exact; demotions succeed only when every atom fits, by the standard
// tolerance (0 inside demote_to_smallest_exact).
#include <algorithm>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"

namespace zu {

// x as a 32-bit integer when it is one by the standard tolerance.
static bool float_to_int(double x, int32_t* out) {
    double s = tolerance.standard;
    // The test is negated so that a NaN, which fails both comparisons, is refused here too. The
    // bounds are widened by the tolerance so that a value a hair beyond the INT range can still
    // reach the rounding below.
    if (!(x >= -2147483648.0 * (1 + s) && x <= 2147483647.0 * (1 + s))) return false;
    double f = std::floor(x);
    double v;
    // Both neighbours are tried because a value just under an integer has the wrong floor: for
    // 2.9999999999999996 the floor 2 is refused and 2 + 1 = 3 is accepted, while 2.5 matches
    // neither.
    if (standard_equal(x, f)) v = f;
    else if (standard_equal(x, f + 1)) v = f + 1;
    else return false;
    // The widened bounds can admit a candidate just outside 32 bits, and casting that would be
    // undefined.
    if (v < -2147483648.0 || v > 2147483647.0) return false;
    *out = int32_t(v);
    return true;
}

// Converts atoms first to end-1 of a into r; false when an atom does not convert (nothing is
// signalled).
static bool convert_run(Array* a, Array* r, int64_t first, int64_t end) {
    uint32_t from = a->type, to = r->type;
    switch (from) {
    case BOOL: {
        const uint8_t* p = bool_atoms(a);
        if (to == INT) for (int64_t i = first; i < end; ++i) int_atoms(r)[i] = p[i];
        else if (to == FLOAT) for (int64_t i = first; i < end; ++i) float_atoms(r)[i] = p[i];
        else if (to == COMPLEX) for (int64_t i = first; i < end; ++i) complex_atoms(r)[i] = Complex{double(p[i]), 0};
        else return false;
        return true;
    }
    case INT: {
        const int32_t* p = int_atoms(a);
        if (to == BOOL) {
            // A refusal partway leaves the earlier atoms of r already written, so a caller must
            // discard r on false.
            for (int64_t i = first; i < end; ++i) {
                if (p[i] != 0 && p[i] != 1) return false;
                bool_atoms(r)[i] = uint8_t(p[i]);
            }
        } else if (to == FLOAT) {
            for (int64_t i = first; i < end; ++i) float_atoms(r)[i] = p[i];
        } else if (to == COMPLEX) {
            for (int64_t i = first; i < end; ++i) complex_atoms(r)[i] = Complex{double(p[i]), 0};
        } else {
            return false;
        }
        return true;
    }
    case FLOAT: {
        const double* p = float_atoms(a);
        if (to == BOOL) {
            for (int64_t i = first; i < end; ++i) {
                // Zero is matched exactly and only 1 tolerantly, so 1e-20 does not become 0,
                // though negative zero does.
                if (p[i] == 0) bool_atoms(r)[i] = 0;
                else if (standard_equal(p[i], 1)) bool_atoms(r)[i] = 1;
                else return false;
            }
        } else if (to == INT) {
            for (int64_t i = first; i < end; ++i)
                if (!float_to_int(p[i], int_atoms(r) + i)) return false;
        } else if (to == COMPLEX) {
            for (int64_t i = first; i < end; ++i) complex_atoms(r)[i] = Complex{p[i], 0};
        } else {
            return false;
        }
        return true;
    }
    case COMPLEX: {
        const Complex* p = complex_atoms(a);
        // The whole run is checked before any atom is written; after that the imaginary parts are
        // dropped and the real parts follow the same rules as FLOAT atoms.
        for (int64_t i = first; i < end; ++i)
            if (!nearly_real(p[i])) return false;
        if (to == FLOAT) {
            for (int64_t i = first; i < end; ++i) float_atoms(r)[i] = p[i].re;
            return true;
        }
        if (to == BOOL) {
            for (int64_t i = first; i < end; ++i) {
                if (p[i].re == 0) bool_atoms(r)[i] = 0;
                else if (standard_equal(p[i].re, 1)) bool_atoms(r)[i] = 1;
                else return false;
            }
            return true;
        }
        if (to == INT) {
            for (int64_t i = first; i < end; ++i)
                if (!float_to_int(p[i].re, int_atoms(r) + i)) return false;
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// Converts a into r in runs with a break poll between them; false when an atom does not
// convert or a break stops it.
static bool convert_atoms(Array* a, Array* r) {
    // With 2500000 atoms the runs start at 0, 1048576 and 2097152, and the poll comes before the
    // second and third.
    constexpr int64_t RUN = int64_t(1) << 20;
    for (int64_t from = 0; from < a->atoms; from += RUN) {
        if (from && poll_interrupt()) return false;
        if (!convert_run(a, r, from, std::min(int64_t(a->atoms), from + RUN))) return false;
    }
    return true;
}

// The converted array, or null; a failed numeric demotion signals nothing, a conversion
// between kinds that never convert signals "domain error".
static Array* try_convert(Array* a, uint32_t t, bool* failed) {
    *failed = false;
    if (!a) return nullptr;
    // With no atoms there is nothing to misfit, so an empty array takes any type, even an empty
    // CHAR one becoming INT, and keeps its shape.
    if (a->atoms == 0) {
        if (a->type == t) return copy_array(a);
        return new_array(t, 0, a->rank, a->shape);
    }
    if (a->type == t) return copy_array(a);
    if (!(a->type & NUMERIC) || !(t & NUMERIC)) {
        *failed = true;
        return signal_error(DOMAIN_ERROR);
    }
    // The mark precedes the allocation so that a failed conversion gives its array back; on
    // success nothing is popped and r stays for the caller.
    Mark m = temp_mark();
    Array* r = new_array(t, a->atoms, a->rank, a->shape);
    // Here failed stays false, which lets callers tell a lack of room from atoms that do not fit.
    if (!r) return nullptr;
    if (!convert_atoms(a, r)) {
        pop_to(m);
        *failed = true;
        return nullptr;
    }
    return r;
}

Array* convert_type(Array* a, uint32_t t) {
    bool failed;
    Array* r = try_convert(a, t, &failed);
    // A quiet misfit becomes a domain error here, but an error already pending is kept.
    if (failed && !error_pending()) signal_error(DOMAIN_ERROR);
    return r;
}

// An INT argument comes back as the same array, not a copy, so the result must not be written to
// as if it were fresh.
Array* to_int(Array* a) {
    if (!a) return nullptr;
    if (a->type == INT) return a;
    if (a->atoms == 0 || (a->type & NUMERIC)) return convert_type(a, INT);
    return signal_error(DOMAIN_ERROR);
}

Array* convert_or_fail(Array* a, uint32_t t) {
    if (a && a->type == t) return a;
    return convert_type(a, t);
}

Array* convert_if_possible(Array* a, uint32_t t) {
    if (!a) return nullptr;
    if (a->type == t) return a;
    // Leaving early keeps try_convert from signalling a domain error for characters or boxes.
    if (!(a->type & NUMERIC) && a->atoms) return a;
    bool failed;
    Array* r = try_convert(a, t, &failed);
    return failed ? a : r;
}

// Only the range is tested, and the cast truncates (2.7 would give 2), so the atoms must already
// be known to be whole. A NaN fails the range test and returns the array unchanged.
Array* demote_fitting_floats(Array* a) {
    if (!a || a->type != FLOAT) return a;
    const double* p = float_atoms(a);
    for (int32_t i = 0; i < a->atoms; ++i)
        if (!(p[i] >= -2147483648.0 && p[i] <= 2147483647.0)) return a;
    Array* r = new_array(INT, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    int32_t* q = int_atoms(r);
    for (int32_t i = 0; i < a->atoms; ++i) q[i] = int32_t(p[i]);
    return r;
}

Array* demote_to_smallest(Array* a) {
    if (!a || !(a->type & NUMERIC)) return a;
    // Narrowest first, stopping at the array's own type: FLOAT atoms 0 1 2 fail as BOOL at the 2,
    // then succeed as INT.
    static const uint32_t order[] = {BOOL, INT, FLOAT};
    for (uint32_t t : order) {
        if (t == a->type) return a;
        bool failed;
        Array* r = try_convert(a, t, &failed);
        if (r) return r;
        // A null without a pending error just means the type was too narrow, so the next is tried;
        // a real error ends the search.
        if (error_pending()) return nullptr;
    }
    return a;
}

Array* demote_to_smallest_exact(Array* a) {
    double saved = tolerance.standard;
    // The tolerance is shared state that the conversion routines read, so it is zeroed only around
    // this call and restored even when the result is null.
    tolerance.standard = 0;
    Array* r = demote_to_smallest(a);
    tolerance.standard = saved;
    return r;
}

}  // namespace zu
