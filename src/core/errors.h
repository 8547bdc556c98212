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

// Records error n unless one is pending, reports it at once when reports are on; null.
Array* signal_error(int n);
inline bool error_pending() { return pending_error != 0; }
inline void clear_error() { pending_error = 0; }
// The text of message n as it stands now (the replaceable list, else the built-in text).
const char* message_text(int n, int64_t* length);

#ifdef ZU_DEBUG
void assert_failed(const char* expression, const char* file, int line);
#define zu_assert(e) ((e) ? (void)0 : ::zu::assert_failed(#e, __FILE__, __LINE__))
#else
#define zu_assert(e) ((void)0)
#endif

}  // namespace zu
