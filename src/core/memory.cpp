// core/memory.cpp: the block allocator, use counts and the TempStack.
// Freed blocks are kept on size-class free lists for reuse (fresh pages cost page
// faults), up to a modest total; the rest goes back to the system at once, and before
// any "ws full" the whole cache does. The statistics count the bytes of live arrays
// exactly, not the cached blocks.
//
// Use counts: a holder (a TempStack entry, a symbol-table slot, any deep hold) counts one
// on the array it holds. An array that holds references (boxes, function records, symbol
// tables) is sealed the first time it is held deeply: from then on it counts one on each
// array its atoms reference, and lets go of them when it is freed. So every array
// reachable from a holder stays alive exactly as long as that holder, as with a count per
// path, but holding a nest whose inner levels are already sealed touches only its top:
// building a nest of depth n level by level costs n, not n squared.
#include "core/memory.h"
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unordered_set>
#include <vector>
#include "core/errors.h"
#include "core/function.h"

namespace zu {

MemoryStats memory_stats;
int64_t workspace_limit = int64_t(8) << 30;
volatile int break_count;
void (*message_drain)();
int64_t temp_chunk_bytes;

// ---- size classes ----------------------------------------------------------------
// Class 0 holds blocks up to 32 bytes; above that each power of two is split into
// four classes, so a block wastes at most a quarter of its size.
constexpr int CLASS_COUNT = 4 * 40;
static void* free_lists[CLASS_COUNT];
static int64_t cached_bytes;
// The free blocks kept for reuse; past this they go back to the system.
constexpr int64_t CACHE_LIMIT = int64_t(64) << 20;

static int size_class(uint64_t n, uint64_t* size) {
    if (n <= 32) {
        *size = 32;
        return 0;
    }
    int e = 63 - __builtin_clzll(n - 1);  // 2^e < n <= 2^(e+1), e >= 5
    uint64_t quarter = uint64_t(1) << (e - 2);
    uint64_t k = (n - (uint64_t(1) << e) + quarter - 1) / quarter;  // 1 to 4
    *size = (uint64_t(1) << e) + k * quarter;
    return (e - 5) * 4 + int(k);
}

int64_t block_bytes(const Array* a) {
    size_t extra = (a->type & CHARACTER_LIKE) ? 1 : 0;
    return int64_t(header_bytes(a->rank) + size_t(a->atoms) * atom_size(a->type) + extra + 7) &
           ~int64_t(7);
}

// Large blocks are mapped on their own, aligned to 2 MB and offered huge pages: loops over
// long runs of atoms then take far fewer page faults and TLB misses, and a freed block
// goes straight back to the system rather than staying in the heap.
constexpr uint64_t HUGE_PAGE = uint64_t(2) << 20;
constexpr uint64_t MAPPED_BLOCK = 2 * HUGE_PAGE;

// A list's or a table's atoms follow a header of 24 bytes. A block of a page or more
// starts that much short of a 64-byte boundary, so that those atoms lie on whole cache
// lines and no vector of the loops over them is loaded across two lines.
constexpr uint64_t LINE = 64, LEAD = LINE - 24, PAGE = 4096;
static_assert(LEAD > 0);

// The pages a mapped block of size bytes spans from its 2 MB boundary.
static uint64_t mapped_span(uint64_t size) { return (LEAD + size + PAGE - 1) & ~(PAGE - 1); }

static void* map_block(uint64_t size) {
    const uint64_t keep = mapped_span(size), span = keep + HUGE_PAGE;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + span;
    if (end > aligned + keep) munmap(reinterpret_cast<void*>(aligned + keep), end - aligned - keep);
    madvise(reinterpret_cast<void*>(aligned), keep & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned + LEAD);
}

static void* new_heap_block(uint64_t size) {
    if (size < PAGE) return std::malloc(size);
    if (size >= MAPPED_BLOCK) return map_block(size);
    uint8_t* p = static_cast<uint8_t*>(std::aligned_alloc(LINE, LINE + size));  // size: a multiple of 64
    return p ? p + LEAD : nullptr;
}

static void free_heap_block(void* block, uint64_t size) {
    if (size < PAGE) std::free(block);
    else if (size >= MAPPED_BLOCK) munmap(static_cast<uint8_t*>(block) - LEAD, mapped_span(size));
    else std::free(static_cast<uint8_t*>(block) - LEAD);
}

// Gives every cached block back to the system.
void release_cached_blocks() {
    for (int c = 0; c < CLASS_COUNT; ++c) {
        while (void* block = free_lists[c]) {
            free_lists[c] = *static_cast<void**>(block);
            uint64_t size;
            if (c == 0) size = 32;
            else {
                int e = (c - 1) / 4 + 5;
                int k = (c - 1) % 4 + 1;
                size = (uint64_t(1) << e) + uint64_t(k) * (uint64_t(1) << (e - 2));
            }
            cached_bytes -= int64_t(size);
            free_heap_block(block, size);
        }
    }
    malloc_trim(0);
}

// Bytes of the walks' scratch list (see below), counted against the workspace.
static int64_t work_bytes;

// Memory from the system by get (a call returning the new memory or null); when the
// system refuses, the cache may hold what it lacks: the cache goes back and get runs once
// more. Null after "ws full".
template <typename Get>
static inline void* from_system(Get get) {
    void* p = get();
    if (!p && cached_bytes) {
        release_cached_blocks();
        p = get();
    }
    if (!p) signal_error(WS_FULL);
    return p;
}

// Bytes of a new live block in the statistics: in use, the total and the high-water mark.
static inline void count_in_use(int64_t bytes) {
    memory_stats.in_use += bytes;
    memory_stats.total += bytes;
    if (memory_stats.in_use > memory_stats.high_water) memory_stats.high_water = memory_stats.in_use;
}

bool poll_interrupt() {
    if (message_drain) message_drain();
    if (break_count && !error_pending()) {
        break_count = 0;
        signal_error(BREAK);
    }
    return error_pending();
}

void* allocate_block(int64_t bytes) {
    if (poll_interrupt()) return nullptr;
    uint64_t size;
    int c = bytes < 0 ? CLASS_COUNT : size_class(uint64_t(bytes), &size);
    if (c >= CLASS_COUNT || memory_stats.in_use + work_bytes + bytes > workspace_limit) {
        signal_error(WS_FULL);
        return nullptr;
    }
    void* block = free_lists[c];
    if (block) {
        free_lists[c] = *static_cast<void**>(block);
        cached_bytes -= int64_t(size);
    } else {
        block = from_system([size] { return new_heap_block(size); });
        if (!block) return nullptr;
    }
    count_in_use(bytes);
    return block;
}

void free_block(void* block, int64_t bytes) {
    if (!block) return;
    memory_stats.in_use -= bytes;
    uint64_t size;
    int c = size_class(uint64_t(bytes), &size);
    if (cached_bytes + int64_t(size) > CACHE_LIMIT) {
        free_heap_block(block, size);
        return;
    }
    *static_cast<void**>(block) = free_lists[c];
    free_lists[c] = block;
    cached_bytes += int64_t(size);
}

// ---- use counts ------------------------------------------------------------------

Array** refs_of(Array* a, int64_t* n) {
    switch (a->type) {
    case BOXED: *n = a->atoms; return box_atoms(a);
    case BOXFILL:
    case SYMTAB: *n = 2 * int64_t(a->atoms); return box_atoms(a);
    case VERB:
    case ADVERB:
    case CONJUNCTION: *n = 3; return &function_of(a)->f;
    default: *n = 0; return nullptr;
    }
}

// The walks' scratch list. Each walk puts an array on it at most once, and only arrays
// with references, so it never needs more slots than such arrays are alive: it grows as
// they are made (where a refusal can still be "ws full") and the walks cannot fail.
static Array** work;
static int64_t work_slots;
static int64_t live_holders;  // arrays made by new_array that can hold references

static bool room_for_holder() {
    if (live_holders < work_slots) {
        ++live_holders;
        return true;
    }
    int64_t slots = work_slots ? 2 * work_slots : 1024;
    int64_t bytes = slots * int64_t(sizeof(Array*));
    if (memory_stats.in_use + bytes > workspace_limit) {
        signal_error(WS_FULL);
        return false;
    }
    void* grown = from_system([bytes] { return std::realloc(work, size_t(bytes)); });
    if (!grown) return false;
    work = static_cast<Array**>(grown);
    work_slots = slots;
    work_bytes = bytes;
    ++live_holders;
    return true;
}

static void free_array(Array* a) {
    if (a->type & REFERENCE_TYPES) --live_holders;
    free_block(a, block_bytes(a));
}

// Permanent arrays keep their count for ever; counts far below PERMANENT (a mapped
// file's, which start high so that no release frees the block) change as any other.
static inline bool is_permanent(const Array* a) { return use_count(a) >= PERMANENT - (1 << 27); }

// Seals a and every unsealed array it reaches: each counts one on what it references.
static void seal(Array* a) {
    int64_t top = 0;
    a->count |= SEALED;
    work[top++] = a;
    while (top) {
        Array* c = work[--top];
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i) {
            Array* d = r[i];
            if (!d || is_permanent(d)) continue;
            ++d->count;
            if (has_refs(d) && !(d->count & SEALED)) {
                d->count |= SEALED;
                work[top++] = d;
            }
        }
    }
}

// Frees a sealed array whose last holder let go, and whatever only it held.
[[gnu::noinline]] static void free_sealed(Array* a) {
    int64_t top = 0;
    work[top++] = a;
    while (top) {
        Array* c = work[--top];
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i) {
            Array* d = r[i];
            if (!d || is_permanent(d)) continue;
            if (use_count(d) > 1) {
                --d->count;
            } else if (d->count & SEALED) {
                work[top++] = d;
            } else {
                free_array(d);
            }
        }
        free_array(c);
    }
}

void release(Array* a) {
    if (!a || is_permanent(a)) return;
    if (use_count(a) > 1) {
        --a->count;
        return;
    }
    if (a->count & SEALED) free_sealed(a);
    else free_array(a);
}

void add_ref_deep(Array* a) {
    if (!a || is_permanent(a)) return;
    if (has_refs(a) && !(a->count & SEALED)) seal(a);
    ++a->count;
}

void release_deep(Array* a) { release(a); }

void store_reference(Array* c, int64_t i, Array* a) {
    int64_t n;
    Array** r = refs_of(c, &n);
    if (c->count & SEALED) {
        add_ref_deep(a);
        release(r[i]);
    }
    r[i] = a;
}

// ---- TempStack --------------------------------------------------------------------
// Chunks come straight from the heap, outside the poll: an entry can be made while an
// error is pending, so that what a failing line keeps is still freed by its pop. One
// emptied chunk is kept in reserve, so the push after a pop finds room without the heap.
constexpr int CHUNK_SLOTS = 2000;
static Array* chunk;        // current chunk; slot 0 holds the previous one
static Array* spare_chunk;  // the last chunk emptied, kept for the next push
namespace temp_stack {
int fill = CHUNK_SLOTS;  // next free slot of the current chunk
Mark base = -CHUNK_SLOTS;
}  // namespace temp_stack
using temp_stack::base;
using temp_stack::fill;
static const int64_t CHUNK_BYTES = int64_t(header_bytes(1) + CHUNK_SLOTS * sizeof(Array*));

static bool new_chunk() {
    Array* c = spare_chunk;
    spare_chunk = nullptr;
    if (!c) {
        c = static_cast<Array*>(from_system([] { return std::malloc(size_t(CHUNK_BYTES)); }));
        if (!c) return false;
    }
    // Counted in use like any block while it is part of the stack (the spare is not).
    count_in_use(CHUNK_BYTES);
    temp_chunk_bytes += CHUNK_BYTES;
    c->type = BOXED;
    c->count = 1;
    c->atoms = CHUNK_SLOTS;
    c->rank = 1;
    c->shape[0] = CHUNK_SLOTS;
    box_atoms(c)[0] = chunk;
    chunk = c;
    fill = 1;
    base += CHUNK_SLOTS;
    return true;
}

static void drop_chunk() {
    Array* c = chunk;
    chunk = box_atoms(c)[0];
    fill = CHUNK_SLOTS;
    base -= CHUNK_SLOTS;
    temp_chunk_bytes -= CHUNK_BYTES;
    memory_stats.in_use -= CHUNK_BYTES;
    if (spare_chunk) std::free(spare_chunk);
    spare_chunk = c;
}

static inline bool store_entry(Array* a) {
    if (fill == CHUNK_SLOTS && !new_chunk()) return false;
    box_atoms(chunk)[fill++] = a;
    return true;
}

// Arrays whose entry could not be stored (the heap refused a chunk): each stays held, as
// its entry would have, until a pop goes below the position the entry was to have. A
// caller may still read the array; nothing is lost. Past the few slots the count stays.
constexpr int STRANDED_SLOTS = 16;
static struct {
    Array* array;
    Mark position;
} stranded[STRANDED_SLOTS];
static int stranded_count;

static void strand(Array* a) {
    if (stranded_count < STRANDED_SLOTS) stranded[stranded_count++] = {a, temp_mark() + 1};
}

static void release_stranded(Mark m) {
    for (int i = stranded_count - 1; i >= 0; --i) {
        if (stranded[i].position <= m) continue;
        Array* a = stranded[i].array;
        stranded[i] = stranded[--stranded_count];
        release(a);
    }
}

Array* push_new_array(Array* a, uint32_t type) {
    a->type = type;
    if ((type & REFERENCE_TYPES) && !room_for_holder()) {
        free_block(a, block_bytes(a));
        return nullptr;
    }
    if (!store_entry(a)) {
        free_array(a);
        return nullptr;
    }
    return a;
}

Array* push_temp(Array* a) {
    if (!a) return nullptr;
    if (store_entry(a)) return a;
    strand(a);  // the count the entry was to own
    return nullptr;
}

void drop_entries_to(Mark m) {
    if (stranded_count) [[unlikely]] release_stranded(m);
    while (base + fill > m) {
        if (fill < 2) {
            drop_chunk();
        } else {
            release(box_atoms(chunk)[--fill]);
        }
    }
}

Array* keep_result(Array* a, Mark m) {
    if (!a) {
        pop_to(m);
        return nullptr;
    }
    add_ref_deep(a);
    pop_to(m);
    return push_temp(a);
}

bool keep_results(Array* a, Array* b, Array* c, Mark m) {
    add_ref_deep(a);
    add_ref_deep(b);
    add_ref_deep(c);
    pop_to(m);
    bool ok = true;
    for (Array* r : {a, b, c})
        if (r && !push_temp(r)) ok = false;
    return ok;
}

int64_t reachable_bytes(Array* a) {
    if (!a) return 0;
    std::unordered_set<Array*> seen;
    std::vector<Array*> todo{a};
    int64_t total = 0;
    while (!todo.empty()) {
        Array* c = todo.back();
        todo.pop_back();
        if (!c || !seen.insert(c).second) continue;
        if (use_count(c) < PERMANENT / 2) total += block_bytes(c);  // not permanent, nor mapped
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i) todo.push_back(r[i]);
    }
    return total;
}

}  // namespace zu
