// main.cpp: the zu command. On a terminal it opens the terminal session (the Session
// Manager, which starts this program's windowed entry as its interpreter); piped, or
// with /s, it initialises the interpreter and runs the line loop over standard input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "core/errors.h"
#include "host/host.h"
#include "host/session.h"
#include "sesm/sesm.h"

static const char usage_text[] =
    "Usage: zu [/s]\n"
    "Runs the Zu interpreter. On a terminal zu opens an interactive session with line\n"
    "editing and history (kept in ~/.zu_history); with standard input piped, or with /s,\n"
    "it reads lines from standard input and writes their results to standard output.\n"
    "\n"
    "In the session: Ctrl-C interrupts a running line (\"break\") or clears the line being\n"
    "typed; Ctrl-D at an empty prompt ends the session. 11!:1 edits a text with $VISUAL,\n"
    "$EDITOR or vi.\n"
    "\n"
    "A definition may span lines: f =: 3 : 0, then its body one sentence a line, then a\n"
    "line holding only ). Data services (CSV, numbers in ordinary text, .npy files,\n"
    "mapped arrays) are 13!:n; see docs/data.md.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], zu::WINDOWED_ENTRY_SWITCH) == 0) {
        int descriptor = -1;
        if (argc == 3) {
            char* end = nullptr;
            long d = std::strtol(argv[2], &end, 10);
            if (end && !*end && d >= 0 && d < 65536) descriptor = int(d);
        }
        return zu::windowed_entry(descriptor);
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("zu " ZU_VERSION_TEXT);
        return 0;
    }
    bool terminal = isatty(0) && isatty(1);
    if (terminal && (argc == 1 || (argc == 2 && argv[1][0] != '/'))) return zu::sesm::sesm_main(argc, argv);
    if (!zu::initialise(argc, argv)) {
        zu::flush_standard_output();
        return 1;
    }
    zu::line_loop();
    return 0;
}
