// sesm/manager.cpp: the Session Manager's side of the conversation. It starts the
// windowed interpreter on a fresh desktop socket, answers its initiate, shows each poke
// and acknowledges it, sends a typed line only once the prompt has come, turns Ctrl-C
// into a break request and answers the interpreter's queries.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include "host/session.h"
#include "host/win.h"
#include "sesm/sesm.h"

namespace zu::sesm {

using namespace win;

static HWND own_window;
static HWND server;            // the interpreter's window, once it has initiated
static ATOM application;
static bool prompt_arrived;    // the interpreter waits for a command
static std::string prompt;
static bool finished;          // the conversation is over
static bool terminating;       // we asked the interpreter to end
static std::vector<HGLOBAL> commands;  // execute blocks not yet acknowledged
static HGLOBAL reply_block;
static int signal_pipe[2] = {-1, -1};

// The edited text is followed by these six characters, which the interpreter removes.
static const char EDIT_TAIL[] = "*vend*";

// The signals reach the main loop through a pipe: 1 for Ctrl-C, 2 for an end request
// (hang-up or termination).
static void on_signal(int number) {
    int saved = errno;
    char c = number == SIGINT ? 1 : 2;
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &c, 1);
    errno = saved;
}

// ---- pokes and queries ------------------------------------------------------------
static void on_poke(HGLOBAL handle) {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(handle));
    uint32_t size = GlobalSize(handle);
    if (p && size > SESSION_TEXT_START + 1) {
        const uint8_t* text = p + SESSION_TEXT_START + 1;
        size_t length = strnlen(reinterpret_cast<const char*>(text), size - SESSION_TEXT_START - 1);
        if (p[SESSION_TEXT_START] == 2) {
            prompt.assign(reinterpret_cast<const char*>(text), length);
            prompt_arrived = true;
        } else {
            show_output(text, length);
        }
    }
    if (p) GlobalUnlock(handle);
    PostMessage(server, WM_DDE_ACK, own_window, MAKELPARAM(0x8000, handle));
}

// Pairs of key and value, each piece ended by one byte that none of them holds.
static std::string encode_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    bool used[256] = {};
    for (const auto& [key, value] : pairs) {
        for (char c : key) used[uint8_t(c)] = true;
        for (char c : value) used[uint8_t(c)] = true;
    }
    int end = used[uint8_t(';')] ? -1 : ';';
    for (int c = 1; c < 256 && end < 0; ++c)
        if (!used[c]) end = c;
    if (end < 0) return "";  // every byte occurs: no answer can be cut apart
    std::string out;
    for (const auto& [key, value] : pairs) {
        out += key;
        out.push_back(char(end));
        out += value;
        out.push_back(char(end));
    }
    return out;
}

// The edit request is "vedit;", the text and "pshow;". Any other request is a list of
// names, each ended by the request's last character; each is answered by its value.
static std::string answer_query(const std::string& request) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (request.size() >= 12 && request.compare(0, 6, "vedit;") == 0 &&
        request.compare(request.size() - 6, 6, "pshow;") == 0) {
        std::string edited;
        bool ok = edit_text(request.substr(6, request.size() - 12), &edited);
        pairs.emplace_back("*status", ok ? "ok" : "failed");
        if (ok) pairs.emplace_back("*vedit", edited + EDIT_TAIL);
        else pairs.emplace_back("*vfail", "");
        return encode_pairs(pairs);
    }
    if (request.empty()) return "";
    char end = request.back();
    size_t start = 0;
    for (size_t i = 0; i < request.size(); ++i) {
        if (request[i] != end) continue;
        std::string name = request.substr(start, i - start);
        start = i + 1;
        const char* term = std::getenv("TERM");
        if (name == "version") pairs.emplace_back("*version", "Zu Session Manager 1.0");
        else if (name == "columns") pairs.emplace_back("*columns", std::to_string(terminal_columns()));
        else if (name == "lines") pairs.emplace_back("*lines", std::to_string(terminal_lines()));
        else if (name == "term") pairs.emplace_back("*term", term ? term : "");
        else pairs.emplace_back("?" + name, "");
    }
    return encode_pairs(pairs);
}

static void on_query(HGLOBAL handle) {
    const char* p = static_cast<const char*>(GlobalLock(handle));
    uint32_t size = GlobalSize(handle);
    std::string request;
    if (p && size > SESSION_TEXT_START)
        request.assign(p + SESSION_TEXT_START, strnlen(p + SESSION_TEXT_START, size - SESSION_TEXT_START));
    if (p) GlobalUnlock(handle);
    std::string reply = answer_query(request);
    // The interpreter has read the last reply long before it asks again.
    if (reply_block) GlobalFree(reply_block);
    reply_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, uint32_t(reply.size() + 4));
    uint8_t* r = static_cast<uint8_t*>(GlobalLock(reply_block));
    if (!r) return;  // no memory: the interpreter waits until it is told to end
    uint32_t n = uint32_t(reply.size());
    std::memcpy(r, &n, 4);
    std::memcpy(r + 4, reply.data(), reply.size());
    GlobalUnlock(reply_block);
    PostMessage(server, WM_DDE_POKE, own_window, MAKELPARAM(0, reply_block));
}

static LRESULT manager_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DDE_INITIATE: {
        char name[256];
        if (!server && GlobalGetAtomName(LOWORD(lParam), name, sizeof name) &&
            strcasecmp(name, SESSION_APPLICATION) == 0) {
            server = HWND(wParam);
            SendMessage(server, WM_DDE_ACK, own_window, MAKELPARAM(application, 0));
        }
        return 0;
    }
    case WM_DDE_POKE:
        if (HWND(wParam) == server) on_poke(HIWORD(lParam));
        return 0;
    case WM_DDE_EXECUTE:
        if (HWND(wParam) == server) on_query(HIWORD(lParam));
        return 0;
    case WM_DDE_ACK:
        for (size_t i = 0; i < commands.size(); ++i) {
            if (commands[i] != HIWORD(lParam)) continue;
            GlobalFree(commands[i]);
            commands.erase(commands.begin() + std::ptrdiff_t(i));
            break;
        }
        return 0;
    case WM_DDE_TERMINATE:
        if (HWND(wParam) == server) {
            if (!terminating) PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
            finished = true;
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- input ----------------------------------------------------------------------
static void on_line(char* line) {
    if (!line) {  // Ctrl-D at an empty prompt
        std::fputs("\n", stdout);
        std::fflush(stdout);
        terminating = true;
        PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
        return;
    }
    remember(line);
    size_t n = std::strlen(line);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, uint32_t(n + 1));
    char* text = static_cast<char*>(GlobalLock(h));
    if (text) {
        std::memcpy(text, line, n + 1);
        GlobalUnlock(h);
        commands.push_back(h);
        prompt_arrived = false;
        PostMessage(server, WM_DDE_EXECUTE, own_window, MAKELPARAM(0, h));
    } else {
        std::fputs("zu: no memory for the line\n", stderr);
    }
    std::free(line);
}

// Ctrl-C clears the line at the prompt and asks for a break while a line runs; an end
// request ends the conversation. False when there is nothing to wait for any more.
static bool handle_signals() {
    char bytes[64];
    bool interrupt = false, end = false;
    for (ssize_t n; (n = read(signal_pipe[0], bytes, sizeof bytes)) > 0;)
        for (ssize_t i = 0; i < n; ++i) (bytes[i] == 1 ? interrupt : end) = true;
    if (!server) return !(interrupt || end);  // the interpreter never came up
    if (end) {
        end_input();
        if (!terminating) PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
        terminating = true;
    } else if (interrupt && input_active()) {
        clear_input();
    } else if (interrupt && !terminating) {
        // The terminal has echoed ^C: "break" goes on a line of its own.
        termios mode{};
        if (tcgetattr(0, &mode) == 0 && (mode.c_lflag & ECHO) && (mode.c_lflag & ECHOCTL)) {
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
        PostMessage(server, WM_DDE_REQUEST, own_window, 0);
    }
    return true;
}

// ---- the interpreter process ----------------------------------------------------------
static pid_t start_interpreter(int descriptor) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string number = std::to_string(descriptor);
    pid_t child = fork();
    if (child != 0) return child;
    // Its own process group, so the terminal's Ctrl-C reaches only the Session Manager;
    // no terminal on standard input and output, as a windowed program has none.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        if (null > 2) close(null);
    }
    fcntl(descriptor, F_SETFD, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execl(self, "zu", WINDOWED_ENTRY_SWITCH, number.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

static int wait_for(pid_t child) {
    int status = 0;
    for (int tries = 0; tries < 300; ++tries) {  // three seconds, then it is stopped
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) return status;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

int sesm_main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    int pair[2];
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("zu");
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    connect_desktop(pair[0], 0);
    WNDCLASS window_class{0, manager_procedure, 0, 0, 1, LoadIcon(0, IDI_APPLICATION), LoadCursor(0, IDC_ARROW),
                          GetStockObject(WHITE_BRUSH), nullptr, "zusesm"};
    RegisterClass(&window_class);
    own_window = CreateWindow("zusesm", "Zu", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, 0, 1, nullptr);
    application = GlobalAddAtom(SESSION_APPLICATION);
    std::string desktop = "sesm" + std::to_string(getpid());
    setenv("ZU_DESKTOP", desktop.c_str(), 1);
    pid_t child = start_interpreter(pair[1]);
    close(pair[1]);
    if (child < 0) {
        std::perror("zu");
        return 1;
    }
    open_terminal();

    bool lost = false;
    while (!finished) {
        MSG msg;
        while (!finished && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                finished = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (finished) break;
        if (!peer_connected()) {
            lost = true;
            break;
        }
        if (prompt_arrived && !terminating && !input_active()) begin_input(prompt, on_line);
        pollfd fds[3] = {{desktop_descriptor(), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {0, POLLIN, 0}};
        int count = input_active() ? 3 : 2;
        int r = poll(fds, nfds_t(count), terminating ? 3000 : -1);
        if (r < 0 && errno != EINTR) break;
        if (r == 0 && terminating) break;  // no answer to our terminate: stop waiting
        if ((fds[1].revents & POLLIN) && !handle_signals()) break;
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) read_input();
    }
    close_terminal();
    int status = wait_for(child);
    if (lost || !server) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            std::fputs("zu: the interpreter could not be started\n", stderr);
        else
            std::fputs("zu: the interpreter ended unexpectedly\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace zu::sesm
