// core/memory.cpp: the block allocator, deep use counts and the TempStack.
// Freed blocks are kept on size-class free lists for reuse (fresh pages cost page
// faults); the statistics count the bytes of live arrays exactly, not the cached blocks.
#include "core/memory.h"
#include <cstdlib>
#include <sys/mman.h>
#include <unordered_set>
#include <vector>
#include <vector>
#include "core/errors.h"
#include "exec/primitives.h"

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
constexpr int64_t CACHE_LIMIT = int64_t(1) << 30;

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

// Large blocks are aligned to 2 MB and offered huge pages: loops over long runs of atoms
// then take far fewer page faults and TLB misses.
constexpr uint64_t HUGE_PAGE = uint64_t(2) << 20;
static void* new_heap_block(uint64_t size) {
    if (size < 2 * HUGE_PAGE) return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE, size) != 0) return nullptr;
    madvise(block, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
    return block;
}

void* allocate_block(int64_t bytes) {
    if (message_drain) message_drain();
    if (break_count) {
        break_count = 0;
        signal_error(BREAK);
    }
    if (error_pending()) return nullptr;
    uint64_t size;
    int c = bytes < 0 ? CLASS_COUNT : size_class(uint64_t(bytes), &size);
    if (c >= CLASS_COUNT || memory_stats.in_use + bytes > workspace_limit) {
        signal_error(WS_FULL);
        return nullptr;
    }
    void* block = free_lists[c];
    if (block) {
        free_lists[c] = *static_cast<void**>(block);
        cached_bytes -= int64_t(size);
    } else {
        block = new_heap_block(size);
        if (!block) {
            signal_error(WS_FULL);
            return nullptr;
        }
    }
    memory_stats.in_use += bytes;
    memory_stats.total += bytes;
    if (memory_stats.in_use > memory_stats.high_water) memory_stats.high_water = memory_stats.in_use;
    return block;
}

void free_block(void* block, int64_t bytes) {
    if (!block) return;
    memory_stats.in_use -= bytes;
    uint64_t size;
    int c = size_class(uint64_t(bytes), &size);
    if (cached_bytes + int64_t(size) > CACHE_LIMIT) {
        std::free(block);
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

void release(Array* a) {
    if (!a) return;
    if (--a->count == 0) free_block(a, block_bytes(a));
}

// The deep walks use an explicit work list: nesting depth is limited only by memory.
static std::vector<Array*> work;
// The general walks, out of line so that the common shallow cases stay small.
[[gnu::noinline]] static void add_ref_walk(Array* a);
[[gnu::noinline]] static void release_walk(Array* a);

void add_ref_deep(Array* a) {
    if (!a) return;
    if (!has_refs(a)) {
        ++a->count;
        return;
    }
    int64_t n;
    Array** r = refs_of(a, &n);
    int64_t i = 0;
    while (i < n && !has_refs(r[i])) ++i;
    if (i == n) {  // references to plain arrays only: no work list
        ++a->count;
        for (int64_t k = 0; k < n; ++k)
            if (r[k]) ++r[k]->count;
        return;
    }
    add_ref_walk(a);
}

static void add_ref_walk(Array* a) {
    size_t base = work.size();
    work.push_back(a);
    while (work.size() > base) {
        Array* c = work.back();
        work.pop_back();
        ++c->count;
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i)
            if (r[i]) work.push_back(r[i]);
    }
}

void release_deep(Array* a) {
    if (!a) return;
    if (!has_refs(a)) {
        release(a);
        return;
    }
    int64_t n;
    Array** r = refs_of(a, &n);
    if (n <= 3) {
        // A verb's three operands or a short box: when they are plain arrays they go in
        // the order of the general walk (a first, its references read before it goes).
        Array* refs[3];
        int64_t i = 0;
        for (; i < n && !has_refs(r[i]); ++i) refs[i] = r[i];
        if (i == n) {
            release(a);
            for (int64_t k = n - 1; k >= 0; --k) release(refs[k]);
            return;
        }
    }
    release_walk(a);
}

static void release_walk(Array* a) {
    size_t base = work.size();
    work.push_back(a);
    while (work.size() > base) {
        Array* c = work.back();
        work.pop_back();
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i)
            if (r[i]) work.push_back(r[i]);
        release(c);  // its references were read first
    }
}

// ---- TempStack --------------------------------------------------------------------
constexpr int CHUNK_SLOTS = 2000;
static Array* chunk;  // current chunk; slot 0 holds the previous one
namespace temp_stack {
int fill = CHUNK_SLOTS;  // next free slot of the current chunk
Mark base = -CHUNK_SLOTS;
}  // namespace temp_stack
using temp_stack::base;
using temp_stack::fill;

static bool new_chunk() {
    int64_t bytes = int64_t(header_bytes(1) + CHUNK_SLOTS * sizeof(Array*));
    Array* c = static_cast<Array*>(allocate_block(bytes));
    if (!c) return false;
    c->type = BOXED;
    c->count = 1;
    c->atoms = CHUNK_SLOTS;
    c->rank = 1;
    c->shape[0] = CHUNK_SLOTS;
    box_atoms(c)[0] = chunk;
    chunk = c;
    fill = 1;
    base += CHUNK_SLOTS;
    temp_chunk_bytes += bytes;
    return true;
}

static void drop_chunk() {
    Array* c = chunk;
    chunk = box_atoms(c)[0];
    fill = CHUNK_SLOTS;
    base -= CHUNK_SLOTS;
    temp_chunk_bytes -= block_bytes(c);
    free_block(c, block_bytes(c));
}

static inline bool store_entry(Array* a) {
    if (fill == CHUNK_SLOTS && !new_chunk()) return false;
    box_atoms(chunk)[fill++] = a;
    return true;
}
[[gnu::noinline]] static Array* push_walk(Array* a);

Array* push_temp(Array* a) {
    if (!a) return nullptr;
    if (!has_refs(a)) return store_entry(a) ? a : nullptr;
    int64_t n;
    Array** r = refs_of(a, &n);
    int64_t i = 0;
    while (i < n && !has_refs(r[i])) ++i;
    if (i == n) {
        // References to plain arrays only (a verb on its text, a box of numbers): the
        // entries in the order of the general walk below, without its work list.
        if (!store_entry(a)) return nullptr;
        for (int64_t k = n - 1; k >= 0; --k)
            if (r[k] && !store_entry(r[k])) return nullptr;
        return a;
    }
    return push_walk(a);
}

static Array* push_walk(Array* a) {
    size_t start = work.size();
    work.push_back(a);
    bool ok = true;
    while (work.size() > start) {
        Array* c = work.back();
        work.pop_back();
        if (ok && !store_entry(c)) ok = false;
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i)
            if (r[i]) work.push_back(r[i]);
    }
    return ok ? a : nullptr;
}

void drop_entries_to(Mark m) {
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

void keep_results(Array* a, Array* b, Array* c, Mark m) {
    add_ref_deep(a);
    add_ref_deep(b);
    add_ref_deep(c);
    pop_to(m);
    push_temp(a);
    push_temp(b);
    push_temp(c);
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
        if (c->count < PERMANENT / 2) total += block_bytes(c);
        int64_t n;
        Array** r = refs_of(c, &n);
        for (int64_t i = 0; i < n; ++i) todo.push_back(r[i]);
    }
    return total;
}

}  // namespace zu
