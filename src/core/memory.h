// core/memory.h: the block allocator with its statistics, use counts and the
// TempStack that owns every new array until it is dropped or kept as a result.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

using Mark = int64_t;

struct MemoryStats {
    int64_t in_use;      // bytes of live blocks
    int64_t total;       // bytes allocated since start, only ever raised
    int64_t high_water;  // highest in_use since it was last reset
};
extern MemoryStats memory_stats;
// Upper bound on bytes in use; an allocation past it is refused with "ws full".
extern int64_t workspace_limit;
// Raised by interrupts and break requests; turned into "break" by the allocation poll.
extern volatile int break_count;
// Drains the host's message queue during the poll (set by the session host).
extern void (*message_drain)();

// The break poll of the allocator and of every long loop: the host's messages drained,
// then an interrupt signalled as "break". While another error is pending the interrupt
// waits (only the first error is recorded), so that a routine that clears that error and
// goes on still meets the break at its next poll. True when an error is pending.
bool poll_interrupt();

// Allocation poll, then a heap block; null (with "ws full" when the heap refuses).
void* allocate_block(int64_t bytes);
void free_block(void* block, int64_t bytes);
// Block size of an array as allocated.
int64_t block_bytes(const Array* a);

// Gives every free block the allocator keeps for reuse back to the system.
void release_cached_blocks();

// The count word: the array's holders in the low bits, and SEALED once the array counts
// one on each array its atoms reference (see memory.cpp).
constexpr int32_t SEALED = 0x40000000;
inline int32_t use_count(const Array* a) { return a->count & ~SEALED; }
// True once a holds counts on what it references: a scratch array that is overwritten
// in place (a rank driver's cell) must then be left as it is and a new one used.
inline bool is_sealed(const Array* a) { return (a->count & SEALED) != 0; }

// Stores a into reference slot i of c (see refs_of), for a container filled in across
// keeps: once c holds its references it takes a hold on a and lets go of the old one.
void store_reference(Array* c, int64_t i, Array* a);

// One holder less; at none the array is freed (a sealed one lets go of what it references).
void release(Array* a);
// One holder more, for a and everything reachable from it.
void add_ref_deep(Array* a);
// Gives up a hold taken with add_ref_deep.
void release_deep(Array* a);
// Calls action on each reference held in the atoms of a (nulls included).
template <typename F>
void visit_refs(Array* a, F&& action);

// Makes an entry for a, taking over a count its caller added; null after "ws full" (a
// stays held until the TempStack is popped below the place of its entry).
Array* push_temp(Array* a);
// The entry of a block new_array has just filled in; sets its type. Null ("ws full", the
// block freed) when there is no room.
Array* push_new_array(Array* a, uint32_t type);
// Bytes of the TempStack's chunks, which the leak check does not count as held.
extern int64_t temp_chunk_bytes;
// The TempStack's size is base + fill (see memory.cpp); marks and pops with nothing to
// drop are done inline.
namespace temp_stack {
extern int fill;
extern Mark base;
}  // namespace temp_stack
inline Mark temp_mark() { return temp_stack::base + temp_stack::fill; }
void drop_entries_to(Mark mark);
inline void pop_to(Mark m) {
    if (temp_mark() > m) drop_entries_to(m);
}
Array* keep_result(Array* a, Mark mark);
bool keep_results(Array* a, Array* b, Array* c, Mark mark);
// The references an array's atoms hold: first and count, in words of Array*.
Array** refs_of(Array* a, int64_t* n);

// Bytes held by the arrays reachable from a, each distinct array counted once.
int64_t reachable_bytes(Array* a);

template <typename F>
void visit_refs(Array* a, F&& action) {
    int64_t n;
    Array** r = refs_of(a, &n);
    for (int64_t i = 0; i < n; ++i) action(r[i]);
}

}  // namespace zu
