// foreign/foreign.h: what the services of the foreign conjunction share: applying a
// service cell by cell, the settings it owns, and running a sentence given as text.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/function.h"

namespace zu {

// Like rank_monad and rank_dyad, except that an argument whose frame is empty runs the
// service on no cell at all (services touch files, names and settings, so a fill cell
// must not reach them); the result is then an empty BOOL array with that frame.
Array* service_cells(Array* y, Array* self, int rank, MonadRoutine routine);
Array* service_cells(Array* x, Array* y, Array* self, int left_rank, int right_rank,
                     DyadRoutine routine);

// A row of the table of services: service (family, number) of the foreign conjunction.
struct ServiceRow {
    int32_t family, number;
    uint32_t kind;        // VERB, or ADVERB for 5!:0
    MonadRoutine monad;   // null: no monad ("domain error")
    DyadRoutine dyad;     // null: no dyad
    uint8_t mrank, lrank, rrank;
};
// The services the host provides (scripts, the session, the command line): its own table,
// searched after this layer's, set by the host at start-up.
extern const ServiceRow* host_service_rows;
extern int host_service_count;

// The value of the sentence held by the character list y, run as a line is run (the
// mark for an empty sentence); null after an error. assignment_last is left as it was.
Array* run_sentence(Array* y);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* foreign(Array* x, Array* y, Array* self);

}  // namespace zu
