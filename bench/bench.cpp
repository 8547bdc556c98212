// bench/bench.cpp: the benchmark program. Every registered workload's setup runs first,
// then its sentence is timed in-process (median of several runs, output discarded). When
// a python3 with numpy is found, the numpy statements are timed in one child process of
// the same run and each line shows the ratio Zu / numpy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "bench.h"
#include "host/host.h"

namespace zu_bench {

// The list is a function-local static, so it is constructed on first use. Registrar objects in
// other source files call this during static initialisation, whose order across files is
// unspecified; a namespace-scope vector might not exist yet when the first of them pushes.
std::vector<Workload>& workloads() {
    static std::vector<Workload> list;
    return list;
}

}  // namespace zu_bench

namespace {

using zu_bench::Workload;

// Everything the interpreter writes while a workload runs; results are assigned, so any
// text here is an error message (or a workload that forgot to assign).
std::string captured;
// Appends by length, so the bytes need no terminating null, and one message may arrive over
// several calls.
void capture(int, int64_t length, const char* bytes) { captured.append(bytes, size_t(length)); }

std::string first_line(const std::string& text) {
    size_t end = text.find('\n');
    return text.substr(0, end == std::string::npos ? text.size() : end);
}

// Runs each line of a text; false (with the message in *error) when one wrote anything.
bool run_lines(const char* text, std::string* error) {
    std::string all = text ? text : "";
    size_t start = 0;
    // The bound is inclusive, so a last line without '\n' still runs and the loop then ends: for
    // "a\nb" (size 3) start goes 0, 2, 4. A null or empty text gives one empty line, which is
    // skipped, and the result is true.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // Cleared before each line, so that any text found afterwards belongs to this line and the
        // error names the right sentence.
        captured.clear();
        zu::run_input_line(int64_t(line.size()), line.data());
        if (!captured.empty()) {
            *error = "'" + line + "': " + first_line(captured);
            return false;
        }
    }
    return true;
}

// Takes its own copy because it sorts. The list must not be empty; main keeps runs at 1 or more
// for this. An even count averages the middle pair: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A negative time means "not measured". The report tests for >= 0 first and looks at the error
// text only otherwise.
struct Result {
    double zu_seconds = -1;
    double numpy_seconds = -1;
    std::string zu_error, numpy_error;
};

// Runs the setup untimed, then the sentence. On any output it returns early with zu_error set and
// zu_seconds still -1, so a partial set of timings is never reported.
void time_zu(const Workload& w, int runs, Result* r) {
    if (!run_lines(w.setup, &r->zu_error)) return;
    std::string sentence = w.sentence;
    std::vector<double> times;
    // The bound is inclusive to make room for the warm-up: 7 runs execute the sentence 8 times and
    // keep 7 times.
    for (int i = 0; i <= runs; ++i) {  // run 0 warms up
        captured.clear();
        auto t0 = std::chrono::steady_clock::now();
        zu::run_input_line(int64_t(sentence.size()), sentence.data());
        auto t1 = std::chrono::steady_clock::now();
        if (!captured.empty()) {
            r->zu_error = first_line(captured);
            return;
        }
        if (i) times.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    r->zu_seconds = median(times);
}

// ---- numpy -----------------------------------------------------------------------------

// A JSON string literal of a text.
std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, because where char is signed a byte of 0x80 or more would be negative, pass
        // the c < 0x20 test and be escaped wrongly.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Prints one record per line for time_numpy to parse: the version first, then "ok INDEX SECONDS"
// or "error INDEX TYPE MESSAGE". Newlines in a message become spaces to keep that framing. Each
// workload gets a fresh namespace and its own try, so one failure does not stop the rest. Warm-up
// and median match time_zu, which keeps the ratio comparable.
const char* const numpy_driver = R"(import json, sys, time
import numpy as np
print("numpy", np.__version__, flush=True)
work = json.load(open(sys.argv[1]))
runs = int(sys.argv[2])
for index, (setup, stmt) in enumerate(work):
    try:
        space = {}
        exec(setup, space)
        code = compile(stmt, "<numpy statement>", "exec")
        times = []
        for i in range(runs + 1):
            t0 = time.perf_counter()
            exec(code, space)
            t1 = time.perf_counter()
            if i:
                times.append(t1 - t0)
        times.sort()
        n = len(times)
        m = times[n // 2] if n % 2 else (times[n // 2 - 1] + times[n // 2]) / 2
        print("ok", index, repr(m), flush=True)
    except Exception as e:
        print("error", index, type(e).__name__, str(e).replace("\n", " "), flush=True)
)";

// The first python3 that imports numpy: $ZU_BENCH_PYTHON, python3, /usr/bin/python3.
std::string find_python() {
    std::vector<std::string> candidates;
    if (const char* p = std::getenv("ZU_BENCH_PYTHON")) candidates.push_back(p);
    candidates.push_back("python3");
    candidates.push_back("/usr/bin/python3");
    for (const std::string& c : candidates) {
        std::string probe = "'" + c + "' -c 'import numpy' >/dev/null 2>&1";
        // A missing interpreter and a failed import both give a nonzero status, and the next
        // candidate is tried.
        if (std::system(probe.c_str()) == 0) return c;
    }
    return "";
}

bool write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that it runs even after a short write; its result counts because
    // buffered bytes may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

// Times every workload that has a numpy statement in one python process; returns the
// numpy version line, or an empty text when numpy could not be run.
std::string time_numpy(const std::vector<const Workload*>& list, int runs, std::vector<Result>* results) {
    std::string python = find_python();
    if (python.empty()) return "";
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir_template[] = "/tmp/zu_bench_XXXXXX";
    if (!mkdtemp(dir_template)) return "";
    std::string dir = dir_template;
    std::string json = "[";
    // Maps a position in the JSON to a position in list, since workloads without a numpy statement
    // are left out. If entry 1 of 4 has none, this holds 0, 2, 3, and the driver's index 1 belongs
    // to results[2].
    std::vector<size_t> index_of;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->numpy_stmt) continue;
        if (index_of.size()) json += ",\n";
        json += "[" + json_string(list[i]->numpy_setup) + ", " + json_string(list[i]->numpy_stmt) + "]";
        index_of.push_back(i);
    }
    json += "]\n";
    std::string version;
    if (write_file(dir + "/work.json", json) && write_file(dir + "/driver.py", numpy_driver)) {
        // OpenBLAS core-type overrides slow a current numpy down; leave them out here only.
        std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE '" + python + "' '" + dir +
                              "/driver.py' '" + dir + "/work.json' " + std::to_string(runs);
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, pipe)) {
                std::string text = line;
                if (!text.empty() && text.back() == '\n') text.pop_back();
                if (text.rfind("numpy ", 0) == 0) {
                    version = text;
                    continue;
                }
                size_t index;
                char kind[8];
                // %n is not counted in sscanf's return value, so 2 means that kind and index were
                // both read. It stores where the rest begins: for "ok 3 0.0125" used is 5. Lines
                // of another form, or with an index out of range, are skipped.
                int used = 0;
                if (std::sscanf(text.c_str(), "%7s %zu %n", kind, &index, &used) < 2 || index >= index_of.size())
                    continue;
                Result& r = (*results)[index_of[index]];
                if (std::strcmp(kind, "ok") == 0) r.numpy_seconds = std::atof(text.c_str() + used);
                else r.numpy_error = text.substr(size_t(used));
            }
            pclose(pipe);
        }
    }
    // The files go first because rmdir removes only an empty directory.
    std::remove((dir + "/work.json").c_str());
    std::remove((dir + "/driver.py").c_str());
    rmdir(dir.c_str());
    return version;
}

void usage() {
    std::printf(
        "usage: zu_bench [--runs N] [--no-numpy] [--list] [NAME-PART ...]\n"
        "  times every workload (or those whose name contains a NAME-PART) in Zu and,\n"
        "  when python3 with numpy is found, in numpy; the median of N runs (default 7)\n");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    bool numpy = true, list_only = false;
    std::vector<std::string> filters;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and the lower bound turns that into 1
            // run. A final --runs without a value falls through to the usage branch and exit
            // status 2.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--no-numpy") {
            numpy = false;
        } else if (a == "--list") {
            list_only = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            usage();
            return 2;
        } else {
            filters.push_back(a);
        }
    }
    std::vector<const Workload*> chosen;
    for (const Workload& w : zu_bench::workloads()) {
        bool wanted = filters.empty();
        // A workload is chosen when any one filter occurs in its name; case matters.
        for (const std::string& f : filters) wanted = wanted || std::strstr(w.name, f.c_str());
        // These pointers stay valid because registration ended before main, so the vector no
        // longer grows.
        if (wanted) chosen.push_back(&w);
    }
    if (list_only) {
        for (const Workload* w : chosen) std::printf("%s\n", w->name);
        return 0;
    }

    zu::output_state.capture = capture;  // before start-up, so that no banner is written
    char program[] = "zu_bench";
    char* arguments[] = {program, nullptr};
    if (!zu::initialise(1, arguments)) {
        std::fprintf(stderr, "zu_bench: the interpreter did not start: %s\n", first_line(captured).c_str());
        return 1;
    }
    std::vector<Result> results(chosen.size());
    // All workloads share one interpreter session and reuse names such as a and b, so each setup
    // must run directly before its own sentence.
    for (size_t i = 0; i < chosen.size(); ++i) time_zu(*chosen[i], runs, &results[i]);
    // Starts after all Zu timings are done, so the two sides do not compete for the processor.
    std::string version = numpy ? time_numpy(chosen, runs, &results) : "";

    std::printf("median of %d runs; %s\n", runs,
                version.empty() ? (numpy ? "numpy not found" : "numpy not run") : version.c_str());
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Result& r = results[i];
        char line[512];
        if (r.zu_seconds >= 0) std::snprintf(line, sizeof line, "%-34s  zu %10.3f ms", chosen[i]->name, r.zu_seconds * 1e3);
        else std::snprintf(line, sizeof line, "%-34s  zu failed: %s", chosen[i]->name, r.zu_error.c_str());
        std::string out = line;
        if (r.numpy_seconds >= 0) {
            std::snprintf(line, sizeof line, "   numpy %10.3f ms", r.numpy_seconds * 1e3);
            out += line;
            // A numpy time of 0 would make the division meaningless. Below 1 Zu is faster: 12 ms
            // against 16 ms shows 0.75.
            if (r.zu_seconds >= 0 && r.numpy_seconds > 0) {
                std::snprintf(line, sizeof line, "   zu/numpy %6.2f", r.zu_seconds / r.numpy_seconds);
                out += line;
            }
        } else if (!r.numpy_error.empty()) {
            out += "   numpy failed: " + r.numpy_error;
        }
        std::printf("%s\n", out.c_str());
    }
    // A failed workload shows up in its table line; the exit status is still 0.
    return 0;
}
