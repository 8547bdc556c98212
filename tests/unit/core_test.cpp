// tests/unit/core_test.cpp: the array core: the TempStack and its chunks, use
// counts, the memory counters, keep_result, "ws full" for sizes that cannot be made,
// and the first-error-wins rule.
#include <cstdint>
#include <vector>
#include "fixture.h"

namespace zu {
extern int64_t temp_chunk_bytes;  // bytes of the TempStack's own chunks
}

namespace {

using namespace zu;
using zu_test::output;

constexpr int CHUNK_SLOTS = 2000;
const int64_t chunk_bytes = int64_t(header_bytes(1) + CHUNK_SLOTS * sizeof(Array*));

class CoreTest : public zu_test::CoreFixture {
protected:
    // The bytes in use less the TempStack's chunks: what the arrays themselves take.
    static int64_t array_bytes() { return memory_stats.in_use - temp_chunk_bytes; }
};

// Pushes a few scalars, then one at a time until a push has to make a new chunk;
// returns the mark taken just before that push (at least 20 above the mark on entry).
static Mark mark_at_chunk_end() {
    for (int i = 0; i < 20; ++i) scalar_int(i);
    for (int i = 0; i <= CHUNK_SLOTS; ++i) {
        Mark before = temp_mark();
        int64_t chunks = temp_chunk_bytes;
        scalar_int(i);
        if (temp_chunk_bytes != chunks) {
            pop_to(before);
            return before;
        }
    }
    ADD_FAILURE() << "no new chunk within one chunk's worth of pushes";
    return temp_mark();
}

// ---- TempStack ---------------------------------------------------------------------

TEST_F(CoreTest, EntriesSurviveAcrossChunksAndPopReleasesThem) {
    int64_t chunks = temp_chunk_bytes;
    std::vector<Array*> made;
    for (int i = 0; i < 3 * CHUNK_SLOTS + 500; ++i) made.push_back(scalar_int(i));
    ASSERT_FALSE(error_pending());
    EXPECT_GE(temp_chunk_bytes - chunks, 3 * chunk_bytes);
    // Each entry takes one position; each new chunk one more (its link to the one before).
    Mark end = temp_mark();
    EXPECT_GE(end - mark, int64_t(made.size()) + 3);
    EXPECT_LE(end - mark, int64_t(made.size()) + 4);
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i]->count, 1) << i;
        ASSERT_EQ(int_atoms(made[i])[0], int32_t(i)) << i;
    }
    pop_to(mark);
    EXPECT_EQ(temp_mark(), mark);
    EXPECT_EQ(temp_chunk_bytes, chunks);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

TEST_F(CoreTest, PopAcrossABoundaryReleasesTheEmptiedChunk) {
    Mark boundary = mark_at_chunk_end();
    int64_t chunks = temp_chunk_bytes;
    int64_t before = memory_stats.in_use;
    Array* a = scalar_int(7);  // the first entry of a new chunk
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(temp_chunk_bytes - chunks, chunk_bytes);
    EXPECT_EQ(temp_mark(), boundary + 2);  // the chunk's link, then the entry
    pop_to(boundary);
    EXPECT_EQ(temp_mark(), boundary);
    EXPECT_EQ(temp_chunk_bytes, chunks);
    EXPECT_EQ(memory_stats.in_use, before);
    // The stack goes on growing from the same place.
    scalar_int(8);
    EXPECT_EQ(temp_mark(), boundary + 2);
}

TEST_F(CoreTest, KeepResultAcrossABoundaryKeepsOnlyTheResult) {
    Mark boundary = mark_at_chunk_end();
    Mark m = boundary - 10;  // ten entries before the end of the chunk
    pop_to(m);
    int64_t before = array_bytes();
    Array* result = nullptr;
    for (int i = 0; i < 3 * CHUNK_SLOTS; ++i) result = int_range(5, i, 1);
    result = keep_result(result, m);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(int_atoms(result)[4], 3 * CHUNK_SLOTS - 1 + 4);
    EXPECT_EQ(temp_mark(), m + 1);
    EXPECT_EQ(array_bytes(), before + block_bytes(result));
}

// ---- use counts ---------------------------------------------------------------------

TEST_F(CoreTest, HoldingAContainerSealsItAndItsUnsealedContents) {
    Array* c = int_range(3, 0, 1);
    Array* b = new_array(BOXED, 1, 0, nullptr);
    Array* a = new_array(BOXED, 2, 1, nullptr);
    Array* v = make_function({.id = 0, .type = VERB, .monad = nonce_monad, .dyad = nonce_dyad,
                              .f = b, .h = c});
    ASSERT_TRUE(c && b && a && v);
    box_atoms(b)[0] = c;
    box_atoms(a)[0] = b;  // b twice: a counts one on b for each reference
    box_atoms(a)[1] = b;
    // Storing references changes no count: each is held by its own entry only.
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 1);
    EXPECT_EQ(c->count, 1);

    add_ref_deep(a);  // seals a, and b inside it
    EXPECT_EQ(use_count(a), 2);
    EXPECT_EQ(use_count(b), 3);
    EXPECT_EQ(use_count(c), 2);
    add_ref_deep(a);  // sealed already: only the top changes
    EXPECT_EQ(use_count(a), 3);
    EXPECT_EQ(use_count(b), 3);
    add_ref_deep(v);  // the operands f and h; the null g is passed over
    EXPECT_EQ(use_count(v), 2);
    EXPECT_EQ(use_count(b), 4);
    EXPECT_EQ(use_count(c), 3);
    release_deep(v);
    release_deep(a);
    release_deep(a);
    EXPECT_EQ(use_count(a), 1);
    EXPECT_EQ(use_count(b), 4);  // a and v, sealed, still hold their references

    // A push hands the count of a deep hold to one entry.
    Mark before = temp_mark();
    int64_t chunks = temp_chunk_bytes;
    add_ref_deep(a);
    push_temp(a);
    int64_t links = (temp_chunk_bytes - chunks) / chunk_bytes;
    EXPECT_EQ(temp_mark() - before, 1 + links);
    EXPECT_EQ(use_count(a), 2);
    pop_to(before);
    EXPECT_EQ(use_count(a), 1);
    // The last holder of a lets go of b twice, and b of c: the pop frees them all.
    pop_to(mark);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

TEST_F(CoreTest, StoreIntoASealedContainerMovesTheHold) {
    Array* box = new_array(BOXED, 2, 1, nullptr);
    ASSERT_NE(box, nullptr);
    Array* first = int_range(2, 0, 1);
    store_reference(box, 0, first);
    EXPECT_EQ(first->count, 1);  // not sealed yet: no count
    add_ref_deep(box);
    EXPECT_EQ(use_count(first), 2);
    Array* second = c_string_noun("ab");
    store_reference(box, 1, second);
    EXPECT_EQ(use_count(second), 2);
    Array* third = scalar_int(3);
    store_reference(box, 0, third);  // replaces first
    EXPECT_EQ(use_count(first), 1);
    EXPECT_EQ(use_count(third), 2);
    release_deep(box);
    pop_to(mark);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

TEST_F(CoreTest, BoxFillHoldsBothHalves) {
    Array* boxes = new_array(BOXED, 2, 1, nullptr);
    ASSERT_NE(boxes, nullptr);
    box_atoms(boxes)[0] = int_range(2, 0, 1);
    box_atoms(boxes)[1] = c_string_noun("ab");
    Array* filled = boxed_to_boxfill(boxes);
    ASSERT_NE(filled, nullptr);
    Array* fill = int_range(1, 9, 0);
    box_atoms(filled)[0] = fill;  // the fill half of the first atom
    Array* copied = box_atoms(filled)[1];
    add_ref_deep(filled);
    EXPECT_EQ(use_count(fill), 2);
    EXPECT_EQ(use_count(copied), 2);
    release_deep(filled);
    EXPECT_EQ(use_count(filled), 1);
    pop_to(mark);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

// Nesting as deep as memory allows must not reach the C++ stack's limit, and holding a
// nest built level by level costs one step per level.
TEST_F(CoreTest, DeepNestingIsWalkedWithoutRecursion) {
    constexpr int depth = 300000;
    Mark m = temp_mark();
    int64_t chunks = temp_chunk_bytes;
    Array* inner = int_range(2, 1, 1);
    Array* top = inner;
    for (int i = 0; i < depth; ++i) {
        Array* box = new_array(BOXED, 1, 0, nullptr);
        ASSERT_NE(box, nullptr);
        box_atoms(box)[0] = top;
        top = box;
    }
    add_ref_deep(top);  // seals the whole nest at once
    EXPECT_EQ(use_count(inner), 2);
    release_deep(top);
    top = keep_result(top, m);
    ASSERT_NE(top, nullptr);
    // One entry for the nest, and one position per new chunk's link.
    int64_t links = (temp_chunk_bytes - chunks) / chunk_bytes;
    EXPECT_EQ(temp_mark() - m, 1 + links);
    EXPECT_EQ(use_count(inner), 1);
    EXPECT_EQ(use_count(top), 1);
    // Level by level, each kept as it is made, as <^:n does.
    for (int i = 0; i < depth; ++i) {
        Mark level = temp_mark();
        Array* box = new_array(BOXED, 1, 0, nullptr);
        ASSERT_NE(box, nullptr);
        box_atoms(box)[0] = top;
        top = keep_result(box, level);
    }
    pop_to(m);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

// ---- memory counters ------------------------------------------------------------------

TEST_F(CoreTest, CountersTrackInUseTotalAndHighWater) {
    memory_stats.high_water = memory_stats.in_use;
    int64_t total = memory_stats.total;
    int64_t chunks = temp_chunk_bytes;

    Array* big = new_array(FLOAT, 1000, 1, nullptr);
    ASSERT_NE(big, nullptr);
    int64_t made = block_bytes(big) + (temp_chunk_bytes - chunks);
    EXPECT_EQ(block_bytes(big), int64_t(header_bytes(1) + 8000));
    EXPECT_EQ(memory_stats.in_use, in_use + made);
    EXPECT_EQ(memory_stats.total, total + made);
    EXPECT_EQ(memory_stats.high_water, in_use + made);

    pop_to(mark);  // in use goes down; the total and the high-water mark do not
    EXPECT_EQ(memory_stats.in_use, in_use);
    EXPECT_EQ(memory_stats.total, total + made);
    EXPECT_EQ(memory_stats.high_water, in_use + made);

    // A smaller peak after a reset is the new high-water mark.
    memory_stats.high_water = memory_stats.in_use;
    chunks = temp_chunk_bytes;
    Array* small = new_array(INT, 10, 1, nullptr);
    ASSERT_NE(small, nullptr);
    int64_t small_made = block_bytes(small) + (temp_chunk_bytes - chunks);
    EXPECT_EQ(memory_stats.high_water, in_use + small_made);
    EXPECT_EQ(memory_stats.total, total + made + small_made);
    pop_to(mark);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

// The atoms of a list or table of a page or more lie on whole cache lines (the vector
// loops then never load across two), in a new block, in one taken again from the cache,
// and in one mapped on its own.
TEST_F(CoreTest, LongListsStartOnACacheLine) {
    for (int32_t n : {1024, 100000, 3000000})
        for (int again = 0; again < 2; ++again) {
            Mark step = temp_mark();
            int32_t shape[] = {2, n / 2};
            Array* list = new_array(INT, n, 1, nullptr);
            Array* table = new_array(FLOAT, n, 2, shape);
            ASSERT_TRUE(list && table);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(atoms_of(list)) % 64, 0u) << n;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(atoms_of(table)) % 64, 0u) << n;
            pop_to(step);
        }
}

TEST_F(CoreTest, EachLineResetsTheHighWaterMark) {
    memory_stats.high_water = memory_stats.in_use + (int64_t(1) << 40);
    zu_test::run_line("1");
    EXPECT_LT(memory_stats.high_water, memory_stats.in_use + (int64_t(1) << 40));
    EXPECT_EQ(memory_stats.in_use, in_use);
}

TEST_F(CoreTest, AMillionTemporariesAreAllReleased) {
    int64_t chunks = temp_chunk_bytes;
    for (int i = 0; i < 1000000; ++i) {
        if (!scalar_int(i)) FAIL() << "allocation " << i << " failed";
        if (i % 1000 == 0) c_string_noun("a longer temporary, a character list");
    }
    EXPECT_GT(memory_stats.in_use - in_use, int64_t(1000000) * 24);
    pop_to(mark);
    EXPECT_EQ(temp_chunk_bytes, chunks);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

// ---- keep_result -------------------------------------------------------------------------

// A routine that makes the contents of its boxed result and throwaway temporaries.
static Array* boxed_pair_routine() {
    Mark m = temp_mark();
    for (int i = 0; i < 100; ++i) int_range(10, i, 1);
    Array* first = int_range(3, 10, 10);
    Array* second = c_string_noun("xyz");
    for (int i = 0; i < 100; ++i) scalar_float(i);
    Array* result = new_array(BOXED, 2, 1, nullptr);
    if (!result) return nullptr;
    box_atoms(result)[0] = first;
    box_atoms(result)[1] = second;
    return keep_result(result, m);
}

TEST_F(CoreTest, KeptBoxedResultHoldsItsContentsOnceEach) {
    int64_t before = array_bytes();
    Mark m = temp_mark();
    Array* r = boxed_pair_routine();
    ASSERT_NE(r, nullptr);
    Array* first = box_atoms(r)[0];
    Array* second = box_atoms(r)[1];
    EXPECT_EQ(use_count(r), 1);
    EXPECT_EQ(use_count(first), 1);  // held by the box alone
    EXPECT_EQ(use_count(second), 1);
    EXPECT_EQ(int_atoms(first)[2], 30);
    EXPECT_STREQ(char_atoms(second), "xyz");
    EXPECT_LE(temp_mark() - m, 2);  // one entry (and a chunk link at most)
    EXPECT_GE(temp_mark() - m, 1);
    EXPECT_EQ(array_bytes(), before + block_bytes(r) + block_bytes(first) + block_bytes(second));
    pop_to(m);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

TEST_F(CoreTest, KeepResultsKeepsUpToThreeAndSkipsNulls) {
    Mark m = temp_mark();
    Array* a = int_range(4, 0, 1);
    for (int i = 0; i < 50; ++i) scalar_int(i);
    Array* c = c_string_noun("kept");
    keep_results(a, nullptr, c, m);
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(box_atoms(error_messages)[0]->type, CHAR);  // untouched permanent
    EXPECT_EQ(keep_result(nullptr, m), nullptr);          // null: only the pop
    EXPECT_EQ(temp_mark(), m);
    EXPECT_EQ(memory_stats.in_use, in_use);
}

// ---- errors and refused sizes --------------------------------------------------------

struct RefusedSize {
    const char* what;
    uint32_t type;
    int64_t atoms;
    int64_t rank;
    int error;
    const char* report;
};

TEST_F(CoreTest, SizesThatCannotBeMadeAreRefusedNotWrapped) {
    const RefusedSize cases[] = {
        {"count just past 32 bits", INT, int64_t(1) << 31, 1, WS_FULL, "ws full\n"},
        {"count of 2^32 (wraps to 0)", BOOL, int64_t(1) << 32, 1, WS_FULL, "ws full\n"},
        {"count of 2^32+5 (wraps to 5)", CHAR, (int64_t(1) << 32) + 5, 1, WS_FULL, "ws full\n"},
        {"huge count", BOXED, INT64_MAX / 2, 1, WS_FULL, "ws full\n"},
        {"negative count", FLOAT, -1, 1, WS_FULL, "ws full\n"},
        {"bytes past the workspace", COMPLEX, INT32_MAX, 1, WS_FULL, "ws full\n"},
        {"rank 128", INT, 0, 128, LIMIT_ERROR, "limit error\n"},
        {"negative rank", INT, 0, -1, LIMIT_ERROR, "limit error\n"},
    };
    for (const RefusedSize& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        Mark before = temp_mark();
        std::vector<int32_t> shape(c.rank > 0 && c.rank < 200 ? size_t(c.rank) : 0, 0);
        EXPECT_EQ(new_array(c.type, c.atoms, c.rank, shape.data()), nullptr);
        EXPECT_EQ(int(pending_error), c.error);
        EXPECT_EQ(output(), c.report);
        EXPECT_EQ(temp_mark(), before);
        EXPECT_EQ(memory_stats.in_use, in_use);
        clear_error();
    }
    for (int64_t bytes : {int64_t(-8), INT64_MAX, INT64_MAX / 2}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(allocate_block(bytes), nullptr);
        EXPECT_EQ(int(pending_error), int(WS_FULL));
        EXPECT_EQ(memory_stats.in_use, in_use);
        clear_error();
    }
}

TEST_F(CoreTest, PendingErrorRefusesAllocationUntilCleared) {
    EXPECT_EQ(new_array(INT, int64_t(1) << 33, 1, nullptr), nullptr);
    output().clear();
    EXPECT_EQ(scalar_int(1), nullptr);  // refused, and no second report
    EXPECT_EQ(output(), "");
    clear_error();
    EXPECT_NE(scalar_int(1), nullptr);
}

TEST_F(CoreTest, FirstErrorWinsAndIsReportedOnce) {
    EXPECT_EQ(signal_error(DOMAIN_ERROR), nullptr);
    EXPECT_EQ(signal_error(LENGTH_ERROR), nullptr);
    EXPECT_EQ(int(pending_error), int(DOMAIN_ERROR));
    EXPECT_EQ(output(), "domain error\n");
    clear_error();
    EXPECT_FALSE(error_pending());

    // With reports off the error is recorded silently.
    report_errors = false;
    output().clear();
    signal_error(INDEX_ERROR);
    report_errors = true;
    EXPECT_EQ(output(), "");
    EXPECT_EQ(int(pending_error), int(INDEX_ERROR));
}

TEST_F(CoreTest, BreakSurfacesAtTheNextAllocation) {
    break_count = 1;
    EXPECT_EQ(scalar_int(5), nullptr);
    EXPECT_EQ(int(pending_error), int(BREAK));
    EXPECT_EQ(break_count, 0);
    EXPECT_EQ(output(), "break\n");
}

// A type code outside the table is a system fault: "system error", then its own report.
TEST_F(CoreTest, UnknownTypeCodeReportsItsCode) {
    const struct {
        uint32_t type;
        const char* report;
    } cases[] = {{0, "system error\nbp: 0x0\n"},
                 {3, "system error\nbp: 0x3\n"},
                 {0x10000, "system error\nbp: 0x10000\n"}};
    for (const auto& c : cases) {
        output().clear();
        clear_error();
        EXPECT_EQ(bytes_per_atom(c.type), 0u);
        EXPECT_EQ(int(pending_error), int(SYSTEM_ERROR));
        EXPECT_EQ(output(), c.report);
        EXPECT_EQ(new_array(c.type, 1, 0, nullptr), nullptr);  // nothing made, no second report
        EXPECT_EQ(output(), c.report);
    }
    clear_error();
}

}  // namespace

namespace {

// A line that fails, however it fails, leaves the bytes in use as they were.
TEST_F(CoreTest, FailingLinesKeepNoBytes) {
    struct Case {
        std::string line;
        const char* output;
    };
    std::string nest(100000, '<');
    nest += " 1";
    std::string named = "x =: ";
    named.append(20000, '<');
    named += " 1";
    const Case cases[] = {
        {nest, "ws full\n"},  // too wide to show
        {named, ""},
        {"1 2 + i. 3", "length error\n"},
    };
    for (const auto& c : cases) {
        int64_t before = unheld_bytes();
        EXPECT_EQ(zu_test::run_line(c.line), c.output) << c.line.substr(0, 40);
        EXPECT_EQ(unheld_bytes(), before) << c.line.substr(0, 40);
    }
    zu_test::run_line("4!:55 <'x'");
}

}  // namespace
