// core/errors.cpp: the pending error, its report and the message texts.
// Only the first error of a line is recorded and reported.
#include "core/errors.h"
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/array.h"

namespace zu {

uint8_t pending_error;
bool report_errors = true;
void (*report_writer)(const char* text);

const char* const standard_messages[ERROR_COUNT + 1] = {
    "",
    "break",
    "defn error",
    "domain error",
    "ill-formed name",
    "ill-formed number",
    "index error",
    "interface error",
    "input interrupt",
    "length error",
    "limit error",
    "nonce error",
    "not reassignable",
    "open quote",
    "rank error",
    "spelling error",
    "syntax error",
    "system error",
    "value error",
    "ws full",
};

const char* message_text(int n, int64_t* length) {
    if (error_messages && n >= 1 && n <= ERROR_COUNT) {
        Array* text = box_atoms(error_messages)[n];
        *length = text->atoms;
        return char_atoms(text);
    }
    const char* t = (n >= 1 && n <= ERROR_COUNT) ? standard_messages[n] : "";
    *length = int64_t(std::strlen(t));
    return t;
}

Array* signal_error(int n) {
    if (pending_error) return nullptr;
    pending_error = uint8_t(n);
    if (report_errors) {
        int64_t length;
        const char* text = message_text(n, &length);
        // The texts are CHAR lists, so each is followed by a 0 byte.
        if (report_writer) report_writer(text);
    }
    return nullptr;
}

// Lowest frame address that still leaves a safe margin below it.
uintptr_t stack_floor;

void find_stack_floor(uintptr_t here) {
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    uintptr_t bottom = reinterpret_cast<uintptr_t>(low);
    if (!low || size == 0 || here < bottom || here - bottom > size) {
        // No usable answer: assume the common 8 MB below a frame near the top.
        size = size_t(8) << 20;
        bottom = here > size ? here - size + (size_t(256) << 10) : 0;
    }
    size_t margin = size / 4;
    if (margin < (size_t(256) << 10)) margin = size_t(256) << 10;
    if (margin > (size_t(2) << 20)) margin = size_t(2) << 20;
    stack_floor = bottom + margin;
}

#ifdef ZU_DEBUG
void assert_failed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "assertion failed: %s at %s:%d\n", expression, file, line);
    std::abort();
}
#endif

}  // namespace zu
