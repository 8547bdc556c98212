// host/session.cpp: the session host. A hidden window holds the conversation with the
// Session Manager: commands arrive as execute requests, output leaves in one shared
// 8000-byte block as pokes (each acknowledged before the block is written again), break
// requests are picked up by the allocation poll, and every way out ends the conversation.
#include "host/session.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ctime>
#include <string>
#include <vector>
#include <unistd.h>
#include "core/errors.h"
#include "core/memory.h"
#include "exec/lines.h"
#include "host/host.h"

namespace zu {


using namespace win;

static HWND own_window;
static HWND peer;              // the Session Manager's window, 0 until it acknowledges
static HGLOBAL block_handle;
static uint8_t* block;         // the shared block, locked for the whole run
static int write_position = SESSION_TEXT_START;
static bool conversation_open;
static int running_commands;   // commands running, nested ones included
static int64_t last_drain = -1;

static bool output_pending() { return write_position > SESSION_TEXT_START; }

// ---- output ---------------------------------------------------------------------
// One byte, or a CR LF pair kept whole, at the write position; a full block is sent first,
// so the text and its 0 byte always fit.
static void put_bytes(int kind, const char* bytes, int n) {
    if (write_position + n > SESSION_BLOCK_BYTES - 1) {
        block[write_position] = 0;
        flush_output();
    }
    if (!output_pending()) {
        block[SESSION_TEXT_START] = uint8_t(kind);
        write_position = SESSION_TEXT_START + 1;
    }
    std::memcpy(block + write_position, bytes, size_t(n));
    write_position += n;
}

// Line feeds become CR LF unless the text already has the CR; 0 bytes are dropped. The
// pending output is sent at a change of kind, with every prompt and past 4000 bytes.
void append_output(int kind, int64_t length, const char* bytes) {
    if (!block) return;
    if (output_pending() && block[SESSION_TEXT_START] != kind) flush_output();
    if (!output_pending()) {
        block[SESSION_TEXT_START] = uint8_t(kind);
        write_position = SESSION_TEXT_START + 1;
    }
    for (int64_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == 0) continue;
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            put_bytes(kind, "\r\n", 2);
        } else if (c == '\r' && i + 1 < length && bytes[i + 1] == '\n') {
            put_bytes(kind, "\r\n", 2);
            ++i;
        } else {
            put_bytes(kind, &c, 1);
        }
    }
    block[write_position] = 0;
    if (kind == KIND_PROMPT || write_position > SESSION_FLUSH_THRESHOLD) flush_output();
}

// The poke names the shared block; only its acknowledgement is taken from the queue while
// waiting. A quit seen meanwhile is posted again for the message loop.
void flush_output() {
    if (!block || !output_pending()) return;
    if (peer) {
        if (PostMessage(peer, WM_DDE_POKE, own_window, MAKELPARAM(0, block_handle))) {
            MSG msg;
            int r = GetMessage(&msg, own_window, WM_DDE_ACK, WM_DDE_ACK);
            if (r == 0) PostQuitMessage(int(msg.wParam));
            if (r < 0) peer = 0;  // the Session Manager is gone
        } else {
            peer = 0;
        }
    }
    write_position = SESSION_TEXT_START;
}

// ---- break requests -----------------------------------------------------------------
// Called on every allocation; the queue is read at most once per clock tick (a few
// milliseconds), which keeps the poll cheap in tight loops.
void drain_messages() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    int64_t now = int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    if (now == last_drain) return;
    last_drain = now;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_DDE_REQUEST) {
            break_count = break_count + 1;
            break;
        }
        if (msg.message == WM_QUIT) {  // keep it for the message loop
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (conversation_open && !peer_connected()) {  // nobody is left to see the results
        peer = 0;
        end_interpreter();
    }
}

// ---- commands ---------------------------------------------------------------------
// A command that cannot run (longer than the session takes, no memory for it, or nested
// too deep) is answered with its message and the prompt; the error state of a running
// line is kept. A line refused for its length says so on a second line.
static void refuse_command(int error, const char* why) {
    if (error_pending()) {
        int64_t length;
        write_report(message_text(error, &length));
        write_char('\n');
    } else {
        signal_error(error);
        clear_error();
    }
    if (why) {
        write_text(why);
        write_char('\n');
    }
    write_prompt(output_state.prompt);
}

// Room in the input buffer for a command of length bytes and its 0.
static bool make_room(size_t length) {
    static std::unique_ptr<char[]> grown;
    if (int64_t(length) < input_capacity) return true;
    char* room = new (std::nothrow) char[length + 1];
    if (!room) return false;
    grown.reset(room);
    input_buffer = room;
    input_capacity = int64_t(length) + 1;
    return true;
}

// While a definition waits for its next line, a command is that line, not a sentence.
static std::string* awaited_line;
static bool line_arrived;

static Array* next_typed_line(void*) {
    std::string text;
    awaited_line = &text;
    line_arrived = false;
    write_prompt("");  // the Session Manager sends the next command after a prompt
    MSG msg{};
    int r = 1;
    while (!line_arrived && (r = GetMessage(&msg, 0, 0, 0)) > 0) {
        if (msg.message == WM_DDE_REQUEST) break_count = break_count + 1;
        if (break_count) break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    awaited_line = nullptr;
    if (r == 0) PostQuitMessage(int(msg.wParam));  // keep it for the message loop
    if (!line_arrived) {
        if (break_count) {
            break_count = 0;
            return signal_error(BREAK);
        }
        return nullptr;
    }
    return accept_line(false, int64_t(text.size()), text.data());
}
static LineSource typed_lines{next_typed_line, nullptr};

static void run_command(HGLOBAL handle) {
    const char* text = static_cast<const char*>(GlobalLock(handle));
    size_t length = text ? strnlen(text, GlobalSize(handle)) : 0;
    if (awaited_line && !line_arrived) {
        awaited_line->assign(text ? text : "", length);
        line_arrived = true;
        if (text) GlobalUnlock(handle);
        if (peer) PostMessage(peer, WM_DDE_ACK, own_window, MAKELPARAM(0x0080, handle));
        return;
    }
    bool fits = length <= size_t(INPUT_LIMIT);
    bool room = fits && running_commands < SESSION_NESTING_LIMIT && make_room(length);
    if (room) {
        if (length) std::memcpy(input_buffer, text, length);
        input_buffer[length] = 0;
    }
    if (text) GlobalUnlock(handle);
    if (peer) PostMessage(peer, WM_DDE_ACK, own_window, MAKELPARAM(0x0080, handle));
    if (!fits) return refuse_command(LIMIT_ERROR, "the line is longer than the session takes (16777216 bytes)");
    if (running_commands >= SESSION_NESTING_LIMIT) return refuse_command(LIMIT_ERROR, nullptr);
    if (!room) return refuse_command(WS_FULL, nullptr);
    ++running_commands;
    run_session_line();
    --running_commands;
}

static LRESULT window_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DDE_EXECUTE:
        run_command(HIWORD(lParam));
        return 0;
    case WM_DDE_ACK:
        if (!peer) peer = HWND(wParam);
        return 0;
    case WM_DDE_TERMINATE:
        if (peer) PostMessage(peer, WM_DDE_TERMINATE, own_window, 0);
        peer = 0;
        conversation_open = false;
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        if (hwnd == own_window) own_window = 0;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void end_conversation() {
    if (!conversation_open) return;
    conversation_open = false;
    flush_output();  // what the line wrote before it ended the interpreter
    if (peer) PostMessage(peer, WM_DDE_TERMINATE, own_window, 0);
    peer = 0;
    if (own_window) SendMessage(own_window, WM_CLOSE, 0, 0);
}

static void end_conversation_at_exit() { end_conversation(); }

// ---- start-up -----------------------------------------------------------------------
int host_main(HINSTANCE instance, HINSTANCE previous_instance, const char* command_line, int show_mode) {
    if (previous_instance) {
        MessageBox(0, "Zu already running.", "Zu", MB_OK);
        return 0;
    }
    WNDCLASS window_class{CS_HREDRAW | CS_VREDRAW,
                          window_procedure,
                          0,
                          0,
                          instance,
                          LoadIcon(instance, "zuicon"),
                          LoadCursor(0, IDC_ARROW),
                          GetStockObject(WHITE_BRUSH),
                          nullptr,
                          "ornserver"};
    RegisterClass(&window_class);
    own_window = CreateWindow("ornserver", "SERVER", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, instance,
                              nullptr);
    if (!own_window) return 0;
    ShowWindow(own_window, SW_HIDE);
    ATOM application = GlobalAddAtom(SESSION_APPLICATION);
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, own_window, MAKELPARAM(application, 0));
    if (!peer) {
        MessageBox(own_window, "Session Manager not running.", "Zu", MB_ICONEXCLAMATION);
        return 0;
    }
    block_handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SESSION_BLOCK_BYTES);
    block = static_cast<uint8_t*>(GlobalLock(block_handle));
    if (!block) {
        MessageBox(own_window, "Not enough memory.", "Zu", MB_ICONEXCLAMATION);
        PostMessage(peer, WM_DDE_TERMINATE, own_window, 0);
        return 1;
    }
    block[2] = 7;  // clipboard format of OEM text, as a 16-bit word
    block[3] = 0;
    write_position = SESSION_TEXT_START;
    conversation_open = true;
    static bool exit_handler = false;
    if (!exit_handler) exit_handler = std::atexit(end_conversation_at_exit) == 0;

    // The windowed entry starts in session mode: the banner, the start-up script's output
    // and every prompt go into the block.
    session_entry = true;
    output_state.session_append = append_output;
    choose_utf8_output(false);  // the Session Manager sets ZU_UTF8 for its terminal
    char program[] = "zu";
    char* arguments[] = {program, nullptr};
    bool started = initialise(1, arguments);
    clear_error();
    if (!started) {
        end_conversation();
        MessageBox(0, "Zu could not start.", "Zu", MB_ICONEXCLAMATION);
        return 1;
    }
    message_drain = drain_messages;
    LineSourceScope scope(&typed_lines);
    write_prompt(output_state.prompt);

    MSG msg{};
    int r;
    while ((r = GetMessage(&msg, 0, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    message_drain = nullptr;
    conversation_open = false;
    return r == 0 ? int(msg.wParam) : 0;
}

int windowed_entry(int descriptor) {
    if (descriptor >= 0 && !connect_desktop(descriptor, 1)) descriptor = -1;
    return host_main(1, previous_instance("zu"), "", SW_HIDE);
}

// ---- services -----------------------------------------------------------------------
// The reply text cut into pieces at its last character (which ends every piece and is
// not part of it), boxed, two to a row; an odd last piece is dropped.
static Array* pairs_of(Array* text) {
    Mark m = temp_mark();
    int64_t n = text->atoms;
    std::vector<Array*> pieces;
    if (n > 0) {
        const char* c = char_atoms(text);
        char end = c[n - 1];
        int64_t start = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (c[i] != end) continue;
            Array* piece = string_noun(i - start, c + start);
            if (!piece) return nullptr;
            pieces.push_back(piece);
            start = i + 1;
        }
    }
    int32_t shape[2] = {int32_t(pieces.size() / 2), 2};
    Array* table = new_array(BOXED, int64_t(shape[0]) * 2, 2, shape);
    if (!table) return nullptr;
    for (int64_t i = 0; i < table->atoms; ++i) box_atoms(table)[i] = pieces[size_t(i)];
    return keep_result(table, m);
}

// 11!:0 y: y is the request text; the reply is read from the block the Session Manager's
// poke names. domain error: y not characters, or a reply block that does not hold its
// length; limit error: 7992 characters or more; interface error: no Session Manager.
Array* session_query(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->type != CHAR) return signal_error(DOMAIN_ERROR);
    if (y->atoms >= SESSION_QUERY_LIMIT) return signal_error(LIMIT_ERROR);
    if (!output_state.session_mode || !block || !peer) return signal_error(INTERFACE_ERROR);
    flush_output();
    if (!peer) return signal_error(INTERFACE_ERROR);
    std::memcpy(block + SESSION_TEXT_START, char_atoms(y), size_t(y->atoms));
    block[SESSION_TEXT_START + y->atoms] = 0;
    if (!PostMessage(peer, WM_DDE_EXECUTE, own_window, MAKELPARAM(0, block_handle))) {
        peer = 0;
        return signal_error(INTERFACE_ERROR);
    }
    // Wait for the poke that names the reply, then take what else is queued.
    HGLOBAL reply = 0;
    bool replied = false;
    for (;;) {
        MSG msg;
        int r;
        if (!replied) {
            r = GetMessage(&msg, 0, 0, 0);
        } else {
            if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) break;
            r = msg.message == WM_QUIT ? 0 : 1;
        }
        if (r < 0) {
            peer = 0;
            return signal_error(INTERFACE_ERROR);
        }
        if (r == 0) {
            PostQuitMessage(int(msg.wParam));
            if (!replied) return signal_error(INTERFACE_ERROR);
            break;
        }
        if (msg.message == WM_DDE_POKE && msg.hwnd == own_window) {
            if (!replied) reply = HIWORD(msg.lParam);
            replied = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    const uint8_t* memory = static_cast<const uint8_t*>(GlobalLock(reply));
    uint32_t size = GlobalSize(reply);
    uint32_t n = 0;
    if (memory && size >= 4) std::memcpy(&n, memory, 4);
    if (!memory || size < 4 || n > size - 4) {
        if (memory) GlobalUnlock(reply);
        return signal_error(DOMAIN_ERROR);
    }
    Mark m = temp_mark();
    Array* text = string_noun(n, reinterpret_cast<const char*>(memory) + 4);
    GlobalUnlock(reply);
    if (!text) return nullptr;
    return keep_result(pairs_of(text), m);
}

// 11!:1 y: the request "vedit;", y, "pshow;"; the reply's second row must be the key
// "*vedit" and the edited text followed by six characters. domain error: y not
// characters, or a reply of another form.
Array* session_edit(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->type != CHAR) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    int64_t n = y->atoms;
    Array* request = new_array(CHAR, n + 12, 1, nullptr);
    if (!request) return nullptr;
    char* r = char_atoms(request);
    std::memcpy(r, "vedit;", 6);
    if (n) std::memcpy(r + 6, char_atoms(y), size_t(n));
    std::memcpy(r + 6 + n, "pshow;", 6);
    Array* reply = session_query(request, nullptr);
    if (!reply) return nullptr;
    if (reply->rank != 2 || reply->shape[0] != 2) return signal_error(DOMAIN_ERROR);
    Array* key = box_atoms(reply)[2];
    Array* value = box_atoms(reply)[3];
    if (key->atoms != 6 || std::memcmp(char_atoms(key), "*vedit", 6) != 0 || value->atoms < 6)
        return signal_error(DOMAIN_ERROR);
    return keep_result(string_noun(value->atoms - 6, char_atoms(value)), m);
}

// 0!:55 y: the log is closed, the conversation ended (by the exit handler in session
// mode) and the process ends with status 0.
Array* end_session(Array* y, Array* self) {
    if (!y) return nullptr;
    end_interpreter();
}

}  // namespace zu
