// exec/lines.h: where the lines after the running one come from. A sentence such as
// f =: 3 : 0 takes the lines that follow it in its own source (standard input, a script's
// text, the terminal session) as the body of a definition; each host sets the source
// while it runs lines from it.
#pragma once
#include "core/array.h"

namespace zu {

struct LineSource {
    // The next line as a CHAR list without its line end; null at the end of the source
    // (no error) or after an error (break, ws full).
    Array* (*next)(void* state);
    void* state;
};

// The source of the line being run; null when no host reads lines.
extern LineSource* line_source;

// Sets the source for the life of one host's run of lines, and puts back the outer one.
class LineSourceScope {
public:
    explicit LineSourceScope(LineSource* source) : outer_(line_source) { line_source = source; }
    ~LineSourceScope() { line_source = outer_; }
    LineSourceScope(const LineSourceScope&) = delete;
    LineSourceScope& operator=(const LineSourceScope&) = delete;

private:
    LineSource* outer_;
};

}  // namespace zu
