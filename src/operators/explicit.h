// operators/explicit.h: what the two ways of running an explicit definition share. Lines
// run through the parser with a local table (explicit.cpp), or as compiled steps over a
// frame of values with unboxed scalars (compiled.cpp), which hands a run over to the
// first way, in the middle of a line if need be, whenever its assumptions fail.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/memory.h"
#include "exec/names.h"

namespace zu {

// The parts of h of an explicit definition: the lines and labels of each valence, and
// for each the INT block its compiled code is kept in (empty when it has none).
enum { MONAD_LINES, MONAD_LABELS, DYAD_LINES, DYAD_LABELS, MONAD_CODE, DYAD_CODE, BODY_PARTS };

// A value of the compiled runner, one word: an array (a pointer, its low three bits
// clear; 0 for no value at all), or a tag in the low bits with its data above them: an
// INT or a BOOL scalar kept out of any array, the value a name denoting a verb (adverb,
// conjunction) had when it was read, or the tail of lines a suite stands for.
enum ValueTag : uint64_t { ARRAY_TAG = 0, INT_TAG = 1, BOOL_TAG = 2, NAMED_TAG = 3, TAIL_TAG = 4 };
struct Value {
    uint64_t bits;
};
inline uint64_t tag_of(Value v) { return v.bits & 7; }
inline bool is_array_value(Value v) { return v.bits && tag_of(v) == ARRAY_TAG; }
inline Array* array_in(Value v) { return reinterpret_cast<Array*>(v.bits); }
inline int32_t int_in(Value v) { return int32_t(v.bits >> 32); }
inline Value array_value(Array* a) { return {reinterpret_cast<uint64_t>(a)}; }
inline Value int_value(int32_t i) { return {(uint64_t(uint32_t(i)) << 32) | INT_TAG}; }
inline Value bool_value(bool b) { return {(uint64_t(b) << 32) | BOOL_TAG}; }

// A run in progress: what either way of running needs to go on with it and finish it.
struct ExplicitRun {
    Array* self;
    Array* lines;   // BOXED list of token queues
    Array* labels;  // BOXED (k, 2) table of (name, INT index of the line)
    Array* text;    // the text table the error reports quote
    int64_t n;      // the number of lines
    Mark start;     // the TempStack on entry
    SlotMarks caller_marks;  // the caller's table comes back with the call's scope
    bool dyadic;    // the dyad body runs
};

// A line the parser takes over part way: the stack entries (bottom first) and the index
// of the next word to move on.
struct ResumedLine {
    Array* const* entries;
    int64_t count;
    int64_t next;
};

// ---- explicit.cpp, for the compiled runner ----------------------------------------
Array* x_name();
Array* y_name();
Array* suite_name();
// True when v is a verb whose monad (dyad when dyadic) is defined by : with a text body:
// its runs go through run_values.
bool is_explicit_valence(Array* v, bool dyadic);
// Counts a run as begun and ended; the pools and caches go when the outermost ends.
extern int explicit_runs;
void end_outermost_run();
inline void begin_explicit_run() {
    ++explicit_runs;
    reuse_named_references = true;
}
inline void end_explicit_run() {
    if (--explicit_runs == 0) end_outermost_run();
}
// The INT list i, i+1, ..., n-1 (kept when n is small); null after an error.
Array* tail_list(int64_t i, int64_t n);
// A fresh local table of a run, bound as the parser's run binds it; then the lines from
// line i on (line i taken over part way when resumed is set), and the end of the run.
Array* acquire_table();
bool bind_local(Array* name, Array* value, Array* table, bool room);
Array* continue_run(ExplicitRun& run, Array* table, int64_t i, Array* rest, Mark loop,
                    const ResumedLine* resumed);
// A run of self on x and y (x null in a monad, y null in an adverb) through the parser.
Array* run_with_table(Array* x, Array* y, Array* self);
// The report of a failing line: its number and text (the error is cleared).
void report_line(Array* text, int64_t i);
// Where the suite s that a line left sends the run: the next line, or -1 to end it;
// -2 after an error. *from is the start of the kept tail the next line's $. is, or -1
// when *rest (made here, before anything is popped) is the list it is.
int64_t next_line_of(Array* s, int64_t n, int64_t* from, Array** rest, Mark loop);

// ---- compiled.cpp ---------------------------------------------------------------
// True when every run goes through the parser (ZU_ENGINE=parser in the environment).
extern const bool parser_only;
// The INT block a body of these lines keeps its compiled code in; empty when the lines
// are too many or too long to compile.
Array* new_code_block(Array* lines);
// Runs the explicit entity self on x and y (x null in a monad) with the values of the
// compiled runner; *out is the result (a noun for a verb). False after a failure.
bool run_values(Array* self, const Value* x, const Value* y, Value* out);
// The array of a noun value, made (and on the TempStack) when it is kept out of one.
Array* array_of(Value v);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* explicit_conjunction(Array* x, Array* y, Array* self);

}  // namespace zu
