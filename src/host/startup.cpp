// host/startup.cpp: start-up initialisation: start time, mode, the command line, the
// interrupt handler, the permanent constants, the banner and the start-up script.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/linear.h"
#include "exec/primitives.h"
#include "foreign/files.h"
#include "host/host.h"

namespace zu {

double start_time;
bool session_entry;
extern const char* const banner_text;
const char* const banner_text = "Zu 1.0  array language interpreter";

static void on_interrupt(int) {
    break_count = break_count + 1;
    std::signal(SIGINT, on_interrupt);
}

bool initialise(int argc, char** argv) {
    start_time = double(std::clock() * 100 / CLOCKS_PER_SEC) / 100.0;
    session_log = nullptr;
    session_mode = session_entry;
    build_primitive_map();
    bool constants_made = make_constants();  // messages first, so errors below are reported
    if (argc > 2) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    if (argc == 2 && argv[1][0] == '/') {
        if (std::strcmp(argv[1], "/s") != 0) {
            signal_error(DOMAIN_ERROR);
            return false;
        }
        session_mode = false;
    }
    std::signal(SIGINT, on_interrupt);
    if (!constants_made || !init_display()) return false;
    install_linear_and_tree_reps();
    pop_to(0);  // the constants are permanent; nothing else of start-up stays
    if (session_mode || isatty(0)) {
        write_text(banner_text);
        write_text("\n\n");
    } else {
        prompt_text = "";
    }
    std::ifstream profile("profile.zus", std::ios::binary);
    if (profile) {
        std::string text((std::istreambuf_iterator<char>(profile)), std::istreambuf_iterator<char>());
        profile.close();
        Mark m = temp_mark();
        run_script(nullptr, string_noun(int64_t(text.size()), text.data()), true);
        clear_error();
        pop_to(m);
    }
    return true;
}

}  // namespace zu
