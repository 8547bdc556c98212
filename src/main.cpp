// main.cpp: the zu command. Initialises the interpreter and runs the line loop over
// standard input.
#include "core/errors.h"
#include "host/host.h"

int main(int argc, char** argv) {
    if (!zu::initialise(argc, argv)) {
        zu::flush_standard_output();
        return 1;
    }
    zu::line_loop();
    return 0;
}
