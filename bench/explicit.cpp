// bench/explicit.cpp: scalar-heavy explicit definitions: the naive recursive Fibonacci of
// 22 through a named verb and through $: (57,313 calls, two lines run per call), and a loop
// of three lines over $. summing 1 to 1e6. Their comparisons are python3's plain recursion
// and for loop, not numpy: when a workload of these was chosen, a python3 (numpy not
// needed) is timed after the table is printed and its lines follow the table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "bench.h"

namespace {

const char* const fib_name = "explicit fib 22, named recursion";
const char* const loop_name = "explicit $. loop summing 1..1e6";

ZU_WORKLOADS{
    {fib_name,
     "fib =: ('$. =. (y. < 2) { 1 2';'(fib y. - 1) + fib y. - 2';'y.') : ''",
     "r =: fib 22", nullptr, nullptr},
    {"explicit fib 22, through $:",
     "fibs =: ('$. =. (y. < 2) { 1 2';'($: y. - 1) + $: y. - 2';'y.') : ''",
     "r =: fibs 22", nullptr, nullptr},
    {loop_name,
     "sum =: ('s =. 0';'i =. 1';'l) s =. s + i';'i =. i + 1';'$. =. > (i <: y.) { e ; l';'e) s') : ''",
     "r =: sum 1000000", nullptr, nullptr},
};

// The python side: the same recursion, timed in one python3 process, the median of runs.
const char* const python_driver =
    "import sys, time\n"
    "def fib(n):\n"
    "    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
    "def loop(n):\n"
    "    s = 0\n"
    "    for i in range(1, n + 1):\n"
    "        s = s + i\n"
    "    return s\n"
    "def median(f, runs):\n"
    "    times = []\n"
    "    for i in range(runs + 1):\n"
    "        t0 = time.perf_counter()\n"
    "        f()\n"
    "        t1 = time.perf_counter()\n"
    "        if i:\n"
    "            times.append(t1 - t0)\n"
    "    times.sort()\n"
    "    n = len(times)\n"
    "    return times[n // 2] if n % 2 else (times[n // 2 - 1] + times[n // 2]) / 2\n"
    "runs = int(sys.argv[1])\n"
    "print(sys.version.split()[0], repr(median(lambda: fib(22), runs)),\n"
    "      repr(median(lambda: loop(1000000), runs)), flush=True)\n";

// The program's arguments, read the way its main reads them: the number of runs, and
// whether this workload is among those chosen and the python side wanted.
bool python_wanted(int* runs) {
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return false;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    std::fclose(f);
    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    bool chosen = true, filtered = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--runs" && i + 1 < arguments.size()) {
            *runs = std::max(1, std::atoi(arguments[++i].c_str()));
        } else if (a == "--no-numpy" || a == "--list" || a == "--help" || a == "-h") {
            return false;  // no comparisons run, or no timing at all
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            if (!filtered) chosen = false;
            filtered = true;
            chosen = chosen || std::strstr(fib_name, a.c_str()) || std::strstr(loop_name, a.c_str());
        }
    }
    return chosen;
}

// Runs at exit, after the table; it touches nothing of the interpreter, whose statics may
// be gone by then.
void time_python() {
    int runs = 7;
    if (!python_wanted(&runs)) return;
    if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) {
        std::printf("%-34s  python3 not found\n", fib_name);
        return;
    }
    char path[] = "/tmp/zu_bench_fib_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "wb");
    if (!f) return;
    std::fputs(python_driver, f);
    std::fclose(f);
    std::string command = "python3 '" + std::string(path) + "' " + std::to_string(runs);
    char version[64] = "", line[256] = "";
    double seconds = -1, loop_seconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fgets(line, sizeof line, pipe) &&
            std::sscanf(line, "%63s %lf %lf", version, &seconds, &loop_seconds) != 3)
            seconds = -1;
        pclose(pipe);
    }
    std::remove(path);
    if (seconds < 0) {
        std::printf("%-34s  python3 failed\n", fib_name);
    } else {
        std::printf("%-34s  python3 %s plain recursion %10.3f ms (compare the zu line above)\n", fib_name,
                    version, seconds * 1e3);
        std::printf("%-34s  python3 %s for loop        %10.3f ms (compare the zu line above)\n", loop_name,
                    version, loop_seconds * 1e3);
    }
    std::fflush(stdout);
}

struct PythonSide {
    PythonSide() { std::atexit(time_python); }
} python_side;

}  // namespace
