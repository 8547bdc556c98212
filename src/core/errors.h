// core/errors.h: error numbers, the first-error-wins signal and its report.
// A failing routine signals and returns null; callers pass the null on.
#pragma once
#include <cstdint>

namespace zu {
struct Array;

enum ErrorNumber : int {
    NO_ERROR = 0,
    BREAK = 1,
    DEFN_ERROR = 2,
    DOMAIN_ERROR = 3,
    ILL_FORMED_NAME = 4,
    ILL_FORMED_NUMBER = 5,
    INDEX_ERROR = 6,
    INTERFACE_ERROR = 7,
    INPUT_INTERRUPT = 8,
    LENGTH_ERROR = 9,
    LIMIT_ERROR = 10,
    NONCE_ERROR = 11,
    NOT_REASSIGNABLE = 12,
    OPEN_QUOTE = 13,
    RANK_ERROR = 14,
    SPELLING_ERROR = 15,
    SYNTAX_ERROR = 16,
    SYSTEM_ERROR = 17,
    VALUE_ERROR = 18,
    WS_FULL = 19,
};
constexpr int ERROR_COUNT = 19;

extern uint8_t pending_error;
extern bool report_errors;
// The built-in message texts, slot n for error n (slot 0 empty).
extern const char* const standard_messages[ERROR_COUNT + 1];

// Writes one report line: the text, then a line end. Set by the host to its output path
// before any error is signalled; error reports and system-error details go through it.
extern void (*report_writer)(const char* text);

// Records error n unless one is pending, reports it at once when reports are on; null.
Array* signal_error(int n);
inline bool error_pending() { return pending_error != 0; }
inline void clear_error() { pending_error = 0; }
// The text of message n as it stands now (the replaceable list, else the built-in text).
const char* message_text(int n, int64_t* length);

// The one guard of every recursion whose depth the user's data controls (named calls, the
// parser, gerunds, representations, display, inverses, fix, the tacit translator): true
// when less than a safe margin of the C++ stack is left, and the routine then fails with
// "limit error" instead of going deeper.
extern uintptr_t stack_floor;  // found on first use
void find_stack_floor(uintptr_t here);
inline bool stack_exhausted() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!stack_floor) [[unlikely]] find_stack_floor(here);
    return here < stack_floor;
}
// Signals "limit error" and returns true when the C++ stack is nearly exhausted.
inline bool too_deep() {
    if (!stack_exhausted()) [[likely]] return false;
    signal_error(LIMIT_ERROR);
    return true;
}

#ifdef ZU_DEBUG
void assert_failed(const char* expression, const char* file, int line);
#define zu_assert(e) ((e) ? (void)0 : ::zu::assert_failed(#e, __FILE__, __LINE__))
#else
#define zu_assert(e) ((void)0)
#endif

}  // namespace zu
