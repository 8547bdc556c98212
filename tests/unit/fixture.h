// tests/unit/fixture.h: the shared fixture of the unit tests. The interpreter's core is
// made once per process (primitive map and permanent constants); each test starts with
// no pending error and empty captured output, and pops what it made when it ends.
//
//     #include "fixture.h"
//     class ShapeTest : public zu_test::CoreFixture {};
//     TEST_F(ShapeTest, ReshapeCycles) { ... zu_test::output() ... zu_test::run_line("2 3$1") ... }
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
// The tests call the routines of every family: their headers, all of them.
#include "atomic/arith.h"
#include "atomic/circle.h"
#include "atomic/compare.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/format.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "foreign/foreign.h"
#include "host/host.h"
#include "operators/amend.h"
#include "operators/compose.h"
#include "operators/cut.h"
#include "operators/dot.h"
#include "operators/explicit.h"
#include "operators/gerund.h"
#include "operators/insert.h"
#include "operators/inverse.h"
#include "operators/power.h"
#include "verbs/base.h"
#include "verbs/grade.h"
#include "verbs/matrix.h"
#include "verbs/random.h"
#include "verbs/raze.h"
#include "verbs/reorder.h"
#include "verbs/search.h"
#include "verbs/select.h"
#include "verbs/shape.h"
#include "words/words.h"

namespace zu_test {

// Everything the interpreter writes while a test runs (error reports included).
inline std::string& output() {
    static std::string text;
    return text;
}

inline void capture_output(int kind, int64_t length, const char* bytes) {
    if (length > 0) output().append(bytes, size_t(length));
}

// Makes the core once per process; later calls do nothing.
inline void initialise_core() {
    static const bool made = [] {
        zu::output_state.capture = capture_output;
        zu::connect_layers();
        zu::build_primitive_map();
        bool ok = zu::make_constants();
        zu::pop_to(0);  // the constants are permanent; nothing else of start-up stays
        return ok;
    }();
    ASSERT_TRUE(made) << "the permanent constants could not be made";
}

// Runs one line as the line loop does and returns what it wrote.
inline std::string run_line(const std::string& line) {
    output().clear();
    zu::run_input_line(int64_t(line.size()), line.data());
    return output();
}

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        initialise_core();
        zu::clear_error();
        zu::report_errors = true;
        output().clear();
        mark = zu::temp_mark();
        in_use = zu::memory_stats.in_use;
    }
    void TearDown() override {
        zu::clear_error();
        zu::pop_to(mark);
    }
    zu::Mark mark = 0;     // the TempStack position when the test started
    int64_t in_use = 0;    // bytes in use when the test started
};

}  // namespace zu_test
