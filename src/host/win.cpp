// host/win.cpp: the windowing layer. Windows, classes, atoms and blocks live in small
// tables of this process; whatever the peer must see (posted and sent messages, replies,
// atoms, shareable blocks) crosses the desktop socket as one fixed-size record each, a
// shareable block as a memory file whose descriptor rides with its record.
#include "host/win.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <poll.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zu::win {

// ---- state of this process ------------------------------------------------------
struct WindowClass {
    std::string name;
    WNDPROC procedure;
};
struct Window {
    HWND handle;
    // Copied from the class when the window is created, so running the window needs no class
    // lookup.
    WNDPROC procedure;
    HWND parent;
    bool visible;
};
struct AtomEntry {
    ATOM number;
    std::string name;
};
// One mapped piece of memory. An own shareable block keeps its descriptor open, because
// connect_desktop hands it to each new peer; a block of the peer's holds -1, since its descriptor
// is closed once the memory is mapped.
struct Block {
    HGLOBAL handle;
    uint8_t* memory;
    uint32_t size;
    int descriptor;     // memory file of a shareable block, -1 otherwise
    bool own;           // made here (else a block of the peer's)
    int locks;
    bool freed;         // freed by the peer while locked here: unmapped at the last unlock
};

// Kinds start at 1, so a zeroed record has none and handle_wire ignores it.
enum WireKind : uint32_t { WIRE_POST = 1, WIRE_SEND, WIRE_REPLY, WIRE_ATOM, WIRE_SHARE, WIRE_FREE };
// Both processes must agree on this layout: eight 4-byte fields and the name make 288 bytes, and
// receive_wire skips a record of another length.
struct Wire {
    uint32_t kind;
    uint32_t hwnd;      // window; the block's handle for WIRE_SHARE and WIRE_FREE
    uint32_t message;
    uint32_t wparam;
    uint32_t lparam;
    uint32_t serial;    // pairs a send with its reply
    int32_t result;
    uint32_t size;      // bytes of a shared block; the atom number of WIRE_ATOM
    char name[256];     // the atom's name
};
// Answers are kept in a list because sends nest: an inner SendMessage may read the answer meant
// for an outer one, which then finds it here by its serial.
struct Reply {
    uint32_t serial;
    int32_t result;
};

// Namespace-scope tables, built before main, so that exit handlers may still use them.
static std::vector<WindowClass> classes;
static std::vector<Window> windows;
static std::deque<MSG> message_queue;
static std::vector<AtomEntry> atoms;
static std::vector<Block> blocks;
// Sends read at a moment when no window procedure may run; the next GetMessage or PeekMessage
// delivers and answers them.
static std::deque<Wire> deferred_sends;
static std::vector<Reply> replies;
// A flag and not a queue entry, so a quit is reported only once no queued message matches the
// caller's filter. A second quit before that replaces the code.
static bool quit_posted;
static int quit_code;
static int socket_fd = -1;
static int desktop_side;
static uint32_t next_serial;
static uint32_t next_window;
static uint32_t next_block;
static uint32_t next_atom;
static int instance_lock = -1;

// Handles, atoms and windows carry their side in their top bit, so the two processes never
// make the same number.
static uint32_t side_bit() { return desktop_side ? 0x8000 : 0; }
// On side 1 the handle 0x8100 is local and 0x0100 is the peer's; on side 0 it is the other way
// round.
static bool is_local_window(HWND h) { return h != HWND_BROADCAST && (h & 0x8000) == side_bit(); }

// The pointer leads into the vector, so it must not be used after anything that creates or
// destroys a window, which includes running a window procedure.
static Window* find_window(HWND h) {
    for (Window& w : windows)
        if (w.handle == h) return &w;
    return nullptr;
}
// A block freed by the peer is passed over, so it can no longer be locked or measured, although
// its memory stays mapped until the last unlock.
static Block* find_block(HGLOBAL h) {
    for (Block& b : blocks)
        if (b.handle == h && !b.freed) return &b;
    return nullptr;
}
static AtomEntry* find_atom(ATOM a) {
    for (AtomEntry& e : atoms)
        if (e.number == a) return &e;
    return nullptr;
}

// ---- the socket -------------------------------------------------------------------
static void lose_peer() {
    // The other functions take socket_fd below 0 to mean that there is no peer. Blocks and atoms
    // stay in their tables; the next connect_desktop clears out what the old peer shared.
    if (socket_fd >= 0) close(socket_fd);
    socket_fd = -1;
}

static bool send_wire(const Wire& w, int pass_descriptor = -1) {
    if (socket_fd < 0) return false;
    // The cast is needed because iovec has no const form; sendmsg only reads the record.
    iovec io{const_cast<Wire*>(&w), sizeof w};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (pass_descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &pass_descriptor, sizeof(int));
    }
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the process
        // instead of returning an error.
        ssize_t n = sendmsg(socket_fd, &header, MSG_NOSIGNAL);
        if (n == ssize_t(sizeof w)) return true;
        if (n < 0 && errno == EINTR) continue;
        // Any failure other than an interrupted call ends the connection, so a caller that gets
        // false can take the peer as gone.
        lose_peer();
        return false;
    }
}

// One record if one is waiting (or, with wait, once one arrives); false when none can be had.
// A descriptor that arrives with the record is returned in *descriptor (else -1).
static bool receive_wire(Wire* w, int* descriptor, bool wait) {
    *descriptor = -1;
    while (socket_fd >= 0) {
        if (wait) {
            pollfd p{socket_fd, POLLIN, 0};
            int r = poll(&p, 1, -1);
            if (r < 0 && errno != EINTR) {
                lose_peer();
                return false;
            }
            // Interrupted by a signal: go round again, testing the socket anew.
            if (r <= 0) continue;
        }
        iovec io{w, sizeof *w};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        // A record carries one descriptor at most, but with room for four any extra ones are
        // received and closed below.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // The waiting is done by poll above, so the read itself never blocks. MSG_CMSG_CLOEXEC
        // keeps a received descriptor from passing to a program started by exec.
        ssize_t n = recvmsg(socket_fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait) continue;
            return false;
        }
        if (n <= 0) {  // the peer closed its end, or the socket failed
            lose_peer();
            return false;
        }
        int got = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The length counts the header too; taking CMSG_LEN(0) off leaves the descriptors, so
            // 4 remaining bytes mean one of them.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int d;
                std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (got < 0) got = d;
                else close(d);
            }
        }
        if (n != ssize_t(sizeof *w) || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
            if (got >= 0) close(got);  // not one of our records: skip it
            continue;
        }
        // Ends the peer's name within its field, so handle_wire can read it as a C string.
        w->name[sizeof w->name - 1] = 0;
        *descriptor = got;
        return true;
    }
    return false;
}

static void enqueue(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    message_queue.push_back(MSG{h, message, wParam, lParam});
}

// Runs a send of the peer's and answers it. The answer goes out even when no window has the
// handle, because the sender waits in SendMessage until its serial comes back.
static void deliver_send(const Wire& w) {
    LRESULT result = 0;
    if (w.hwnd == HWND_BROADCAST) {
        // The handles are copied first and each is looked up again before its call, since a
        // procedure may create or destroy windows and so change the table being walked.
        std::vector<HWND> targets;
        for (const Window& win : windows)
            if (!win.parent) targets.push_back(win.handle);
        for (HWND h : targets)
            if (Window* win = find_window(h)) result = win->procedure(h, w.message, w.wparam, w.lparam);
    } else if (Window* win = find_window(w.hwnd)) {
        result = win->procedure(w.hwnd, w.message, w.wparam, w.lparam);
    }
    Wire reply{};
    reply.kind = WIRE_REPLY;
    reply.serial = w.serial;
    reply.result = result;
    send_wire(reply);
}

static void drop_block(size_t i);

// Forgets a block of the peer's: at once, or at its last unlock if it is locked here.
static void forget_peer_block(HGLOBAL h) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Entries already marked freed are skipped: an old block still locked here and a newer one
        // may bear the same handle, and only the newer is meant.
        if (blocks[i].own || blocks[i].handle != h || blocks[i].freed) continue;
        if (blocks[i].locks > 0) blocks[i].freed = true;
        else drop_block(i);
        return;
    }
}

static void take_shared_block(const Wire& w, int descriptor) {
    HGLOBAL h = HGLOBAL(w.hwnd);
    struct stat s;
    if (descriptor >= 0 && h != 0 && (h & 0x8000) != side_bit()) forget_peer_block(h);  // a reused handle
    if (descriptor < 0 || h == 0 || (h & 0x8000) == side_bit() || find_block(h) ||
        fstat(descriptor, &s) != 0 || s.st_size <= 0 || uint64_t(s.st_size) < w.size || w.size == 0) {
        if (descriptor >= 0) close(descriptor);
        return;
    }
    void* memory = mmap(nullptr, w.size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    // The mapping outlives the descriptor, so nothing more is needed to keep the memory.
    close(descriptor);
    if (memory == MAP_FAILED) return;
    blocks.push_back(Block{h, static_cast<uint8_t*>(memory), w.size, -1, false, 0, false});
}

// Erasing moves the later entries down, so every Block pointer and every index above i is stale
// afterwards; callers return at once or walk from the end.
static void drop_block(size_t i) {
    munmap(blocks[i].memory, blocks[i].size);
    if (blocks[i].descriptor >= 0) close(blocks[i].descriptor);
    blocks.erase(blocks.begin() + std::ptrdiff_t(i));
}

static void handle_wire(const Wire& w, int descriptor, bool dispatch_sends) {
    // Only a share record has a use for a descriptor; one that came with another kind would
    // otherwise stay open for good.
    if (descriptor >= 0 && w.kind != WIRE_SHARE) close(descriptor);
    switch (w.kind) {
    case WIRE_POST:
        if (w.hwnd == HWND_BROADCAST) {
            for (const Window& win : windows)
                if (!win.parent) enqueue(win.handle, w.message, w.wparam, w.lparam);
        } else if (find_window(w.hwnd)) {
            enqueue(w.hwnd, w.message, w.wparam, w.lparam);
        }
        break;
    case WIRE_SEND:
        // Running a procedure here could re-enter a caller that is not ready for it, as in the
        // atom functions, which pump with false; the send then waits its turn.
        if (dispatch_sends) deliver_send(w);
        else deferred_sends.push_back(w);
        break;
    case WIRE_REPLY:
        replies.push_back(Reply{w.serial, w.result});
        break;
    case WIRE_ATOM:
        // The first name for a number stands. Atoms announced again after a reconnection therefore
        // change nothing.
        if (w.size >= 0xC000 && w.size <= 0xFFFF && w.name[0] && !find_atom(ATOM(w.size)))
            atoms.push_back(AtomEntry{ATOM(w.size), w.name});
        break;
    case WIRE_SHARE:
        take_shared_block(w, descriptor);
        break;
    case WIRE_FREE:
        forget_peer_block(HGLOBAL(w.hwnd));
        break;
    default:
        break;
    }
}

// Reads every waiting record; sends of the peer are handled at once unless deferred.
static void pump(bool dispatch_sends) {
    Wire w;
    int descriptor;
    while (receive_wire(&w, &descriptor, false)) handle_wire(w, descriptor, dispatch_sends);
}

static void run_deferred_sends() {
    while (!deferred_sends.empty()) {
        // Copied and removed before it is delivered: the procedure may call GetMessage, which
        // enters this loop again and would otherwise deliver the same send twice.
        Wire w = deferred_sends.front();
        deferred_sends.pop_front();
        deliver_send(w);
    }
}

// A window of 0 matches all windows, and limits of 0 and 0 match all messages; otherwise both
// limits are included, so passing WM_DDE_ACK twice selects that message alone.
static bool matches(const MSG& m, HWND h, UINT low, UINT high) {
    if (h && m.hwnd != h) return false;
    return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

// Takes the oldest match and leaves the messages before it in place and in order, which lets a
// caller wait for one kind without losing others.
static bool take_from_queue(MSG* msg, HWND h, UINT low, UINT high, bool remove) {
    for (auto it = message_queue.begin(); it != message_queue.end(); ++it) {
        if (!matches(*it, h, low, high)) continue;
        *msg = *it;
        if (remove) message_queue.erase(it);
        return true;
    }
    return false;
}

// ---- windows and messages ---------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* window_class) {
    if (!window_class || !window_class->lpszClassName || !window_class->lpfnWndProc) return 0;
    // Class names differ only if they differ beyond upper and lower case; a second registration of
    // a name is refused with 0.
    for (const WindowClass& c : classes)
        if (strcasecmp(c.name.c_str(), window_class->lpszClassName) == 0) return 0;
    classes.push_back(WindowClass{window_class->lpszClassName, window_class->lpfnWndProc});
    return ATOM(0xC000 + classes.size());
}

HWND CreateWindow(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (!class_name) return 0;
    const WindowClass* found = nullptr;
    for (const WindowClass& c : classes)
        if (strcasecmp(c.name.c_str(), class_name) == 0) found = &c;
    // Numbers are not reused. The last handle is 0x0100 + 0x7DFF = 0x7EFF, which leaves the top
    // bit free for the side.
    if (!found || next_window >= 0x7E00) return 0;
    HWND h = HWND(0x0100 + next_window++) | side_bit();
    // The window enters the table before WM_CREATE, so its procedure can already use the handle. A
    // result of -1 refuses the window, which then gets WM_DESTROY as well.
    windows.push_back(Window{h, found->procedure, parent, false});
    if (found->procedure(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return 0;
    }
    return h;
}

bool ShowWindow(HWND hwnd, int show) {
    Window* w = find_window(hwnd);
    if (!w) return false;
    bool was = w->visible;
    w->visible = show != SW_HIDE;
    return was;
}

bool DestroyWindow(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w) return false;
    // The window is still in the table while its procedure runs. That call may change the table,
    // so w is not used afterwards and the entry is searched for again by handle.
    w->procedure(hwnd, WM_DESTROY, 0, 0);
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].handle == hwnd) windows.erase(windows.begin() + std::ptrdiff_t(i));
    // Messages still queued for the window go with it, so a later GetMessage does not return one
    // for a handle that no longer exists.
    for (auto it = message_queue.begin(); it != message_queue.end();)
        it = it->hwnd == hwnd ? message_queue.erase(it) : it + 1;
    return true;
}

bool IsWindow(HWND hwnd) {
    if (hwnd == 0 || hwnd == HWND_BROADCAST) return false;
    if (is_local_window(hwnd)) return find_window(hwnd) != nullptr;
    // The peer's table cannot be seen from here; its windows count as existing while the
    // connection lasts.
    return socket_fd >= 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

// Each round takes things in a fixed order: deferred sends, waiting records, a matching queued
// message, a posted quit, and only then a blocking read. It returns 1 for a message, 0 for a quit
// and -1 when the connection is gone and nothing matching is left.
int GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
    for (;;) {
        run_deferred_sends();
        pump(true);
        if (take_from_queue(msg, hwnd, filter_min, filter_max, true)) return 1;
        // The filter does not hold back a quit. Reporting it clears the flag, so a caller waiting
        // for something else must post it again, as flush_output does.
        if (quit_posted) {
            quit_posted = false;
            *msg = MSG{0, WM_QUIT, WPARAM(quit_code), 0};
            return 0;
        }
        // Without a peer nothing more can arrive, and waiting would never end.
        if (socket_fd < 0) return -1;
        Wire w;
        int descriptor;
        if (receive_wire(&w, &descriptor, true)) handle_wire(w, descriptor, true);
    }
}

// The order is that of GetMessage without the wait. Even without PM_REMOVE the peer's sends are
// run, so window procedures may be called from here.
bool PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
    run_deferred_sends();
    pump(true);
    if (take_from_queue(msg, hwnd, filter_min, filter_max, remove & PM_REMOVE)) return true;
    if (quit_posted) {
        if (remove & PM_REMOVE) quit_posted = false;
        *msg = MSG{0, WM_QUIT, WPARAM(quit_code), 0};
        return true;
    }
    return false;
}

bool TranslateMessage(const MSG* msg) { return false; }  // no keyboard: nothing to translate

LRESULT DispatchMessage(const MSG* msg) {
    // A message for no window, WM_QUIT among them, has no procedure to go to.
    if (!msg || !msg->hwnd) return 0;
    Window* w = find_window(msg->hwnd);
    if (!w) return 0;
    return w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Queues for windows of this process and sends a record for the peer's. True means queued or sent,
// not handled by the receiver.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0) {
        enqueue(0, message, wParam, lParam);
        return true;
    }
    if (hwnd == HWND_BROADCAST || is_local_window(hwnd)) {
        bool any = false;
        for (const Window& w : windows) {
            // A broadcast reaches windows without a parent; any other handle reaches only its own
            // window.
            if (hwnd == HWND_BROADCAST ? w.parent != 0 : w.handle != hwnd) continue;
            enqueue(w.handle, message, wParam, lParam);
            any = true;
        }
        if (hwnd != HWND_BROADCAST) return any;
    }
    Wire w{};
    w.kind = WIRE_POST;
    w.hwnd = hwnd;
    w.message = message;
    w.wparam = wParam;
    w.lparam = lParam;
    // A broadcast counts as posted even when there is no peer to hear it.
    return send_wire(w) || hwnd == HWND_BROADCAST;
}

// Calls a local window's procedure directly; for the peer's it sends a record and blocks until the
// answer comes. A result of 0 may also mean that the window was not found or the peer was lost.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> targets;
        for (const Window& w : windows)
            if (!w.parent) targets.push_back(w.handle);
        for (HWND h : targets)
            if (Window* w = find_window(h)) w->procedure(h, message, wParam, lParam);
    } else if (is_local_window(hwnd)) {
        Window* w = find_window(hwnd);
        return w ? w->procedure(hwnd, message, wParam, lParam) : 0;
    }
    Wire w{};
    w.kind = WIRE_SEND;
    w.hwnd = hwnd;
    w.message = message;
    w.wparam = wParam;
    w.lparam = lParam;
    w.serial = ++next_serial;
    if (!send_wire(w)) return 0;
    for (;;) {
        // The list is searched before each read, because a send nested in the last record may
        // already have stored this answer.
        for (size_t i = 0; i < replies.size(); ++i) {
            if (replies[i].serial != w.serial) continue;
            result = replies[i].result;
            replies.erase(replies.begin() + std::ptrdiff_t(i));
            return hwnd == HWND_BROADCAST ? 0 : result;
        }
        Wire in;
        int descriptor;
        if (!receive_wire(&in, &descriptor, true)) return 0;  // the peer is gone
        // The peer's own sends are run during the wait, otherwise two processes sending to each
        // other would both block. This is also how a WM_DDE_ACK sent in reply to the
        // WM_DDE_INITIATE broadcast can set the session's peer before SendMessage returns.
        handle_wire(in, descriptor, true);
    }
}

void PostQuitMessage(int exit_code) {
    quit_posted = true;
    quit_code = exit_code;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    // There is no dialog: the text goes to standard error and the call returns at once as if OK
    // had been chosen.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

// Icons and cursors have no pictures here: a predefined one is its number, a named
// resource the value 1.
HICON LoadIcon(HINSTANCE instance, const char* name) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    return v < 0x10000 ? HICON(v) : 1;
}
HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    return v < 0x10000 ? HCURSOR(v) : 1;
}
// The offset 0x80 keeps object 0 apart from the failure value 0: valid results run from 0x80 to
// 0x9F.
uint32_t GetStockObject(int object) { return object >= 0 && object < 32 ? uint32_t(0x80 + object) : 0; }

// ---- atoms and global memory -----------------------------------------------------
static void announce_atom(const AtomEntry& e) {
    Wire w{};
    w.kind = WIRE_ATOM;
    w.size = e.number;
    // Names have at most 255 characters, so the zeroed field always keeps a 0 at its end.
    std::memcpy(w.name, e.name.data(), e.name.size());
    send_wire(w);
}

ATOM GlobalAddAtom(const char* name) {
    if (!name || !name[0] || std::strlen(name) > 255) return 0;
    // Reading first matters: a name the peer has already announced must yield the peer's number,
    // not a second one.
    pump(false);  // atoms the peer has announced; its sends wait for the next message call
    for (const AtomEntry& e : atoms)
        if (strcasecmp(e.name.c_str(), name) == 0) return e.number;
    // Each side numbers in its own half: side 0 from 0xC000 to 0xDFFE, side 1 from 0xE000 to
    // 0xFFFE.
    uint32_t base = desktop_side ? 0xE000 : 0xC000;
    if (next_atom >= 0x1FFF) return 0;
    AtomEntry e{ATOM(base + next_atom++), name};
    atoms.push_back(e);
    announce_atom(e);
    return e.number;
}

UINT GlobalGetAtomName(ATOM atom, char* buffer, int size) {
    pump(false);
    AtomEntry* e = find_atom(atom);
    if (!e || !buffer || size <= 0) return 0;
    // The size includes the closing 0: with size 4 the name "server" comes back as "ser" and the
    // result is 3.
    size_t n = std::min(e->name.size(), size_t(size - 1));
    std::memcpy(buffer, e->name.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

static void announce_block(const Block& b) {
    Wire w{};
    w.kind = WIRE_SHARE;
    w.hwnd = b.handle;
    w.size = b.size;
    // The peer receives its own copy of the descriptor; the one here stays open.
    send_wire(w, b.descriptor);
}

HGLOBAL GlobalAlloc(UINT flags, uint32_t bytes) {
    if (bytes == 0 || bytes > (1u << 30)) return 0;
    HGLOBAL h = 0;
    for (int tries = 0; tries < 0x7FFF && !h; ++tries) {
        // Counting on from the last number, and wrapping from 0x7FFE to 1, puts off the reuse of a
        // handle that the peer may still remember. 0 is never produced, as it means failure.
        next_block = next_block % 0x7FFE + 1;  // 1 to 0x7FFE
        HGLOBAL candidate = HGLOBAL(next_block | side_bit());
        bool used = false;
        for (const Block& b : blocks) used = used || b.handle == candidate;
        if (!used) h = candidate;
    }
    if (!h) return 0;
    int descriptor = -1;
    void* memory;
    if (flags & GMEM_DDESHARE) {
        // An anonymous memory file can be mapped by both processes and leaves no name behind.
        // ftruncate gives it its size, since a new one is empty.
        descriptor = memfd_create("zu-global", MFD_CLOEXEC);
        if (descriptor < 0) return 0;
        if (ftruncate(descriptor, off_t(bytes)) != 0) {
            close(descriptor);
            return 0;
        }
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    } else {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (memory == MAP_FAILED) {
        if (descriptor >= 0) close(descriptor);
        return 0;
    }
    blocks.push_back(Block{h, static_cast<uint8_t*>(memory), bytes, descriptor, true, 0, false});
    // Announced before the handle is returned. The socket keeps records in order, so the peer has
    // the block before any message that names it.
    if (descriptor >= 0) announce_block(blocks.back());
    return h;
}

// The address stays the same for the life of the block; the count matters for the peer's blocks,
// whose unmapping waits for the last unlock.
void* GlobalLock(HGLOBAL handle) {
    Block* b = find_block(handle);
    if (!b) return nullptr;
    ++b->locks;
    return b->memory;
}

bool GlobalUnlock(HGLOBAL handle) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block& b = blocks[i];
        // Where a freed block and its successor share a handle, the older entry stands first and
        // is counted down first; its last unlock unmaps it.
        if (b.handle != handle || b.locks == 0) continue;
        --b.locks;
        if (b.freed && b.locks == 0) drop_block(i);
        return true;
    }
    return false;
}

uint32_t GlobalSize(HGLOBAL handle) {
    Block* b = find_block(handle);
    return b ? b->size : 0;
}

// Returns 0 on success and the handle itself when it is not a block made here. The memory is
// unmapped at once, so a pointer from GlobalLock is dead afterwards; the peer keeps its own
// mapping until its last unlock.
HGLOBAL GlobalFree(HGLOBAL handle) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].handle != handle || !blocks[i].own) continue;
        if (blocks[i].descriptor >= 0) {
            Wire w{};
            w.kind = WIRE_FREE;
            w.hwnd = handle;
            send_wire(w);
        }
        drop_block(i);
        return 0;
    }
    return handle;
}

// ---- the desktop ----------------------------------------------------------------
bool connect_desktop(int descriptor, int side) {
    // The socket must be of type SOCK_SEQPACKET, because send_wire and receive_wire count on one
    // call moving one whole record. When false is returned the descriptor still belongs to the
    // caller; otherwise this layer closes it.
    int type = 0;
    socklen_t length = sizeof type;
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_SEQPACKET)
        return false;
    if (socket_fd >= 0) close(socket_fd);
    socket_fd = descriptor;
    desktop_side = side ? 1 : 0;
    // What the previous peer shared, sent or answered belongs to that conversation.
    for (size_t i = blocks.size(); i-- > 0;)
        if (!blocks[i].own) forget_peer_block(blocks[i].handle);
    // Answering an old send or keeping an old reply could confuse the new peer, whose serials may
    // repeat the same numbers.
    deferred_sends.clear();
    replies.clear();
    // Only atoms from this side's half are announced; those of the other half are for the peer to
    // announce.
    for (const AtomEntry& e : atoms)
        if ((e.number >= 0xE000) == (desktop_side == 1)) announce_atom(e);
    for (const Block& b : blocks)
        if (b.own && b.descriptor >= 0) announce_block(b);
    return true;
}

int desktop_descriptor() { return socket_fd; }
bool peer_connected() { return socket_fd >= 0; }

// The lock is a name in the abstract socket namespace: it is held while this process
// lives and needs no file to clean up.
HINSTANCE previous_instance(const char* program) {
    const char* desktop = std::getenv("ZU_DESKTOP");
    // Without a usable desktop name there is nothing to compare with, so no earlier instance is
    // reported. A slash is not accepted in the name because it separates the parts of the address.
    if (!desktop || !*desktop || !program) return 0;
    for (const char* p = desktop; *p; ++p)
        if (!(std::isalnum(uint8_t(*p)) || *p == '-' || *p == '_') || p - desktop > 64) return 0;
    // This process already holds the lock; binding again would find its own name taken and report
    // it as another instance.
    if (instance_lock >= 0) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Writing starts at the second byte: the 0 left in the first is what marks an abstract name.
    int n = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "zu-desktop/%u/%s/%.32s",
                          unsigned(getuid()), desktop, program);
    if (n <= 0) return 0;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    // An abstract name is every byte the length covers, zeros included, so the length must stop at
    // the last character written: the family field, the leading 0 and n characters, or fewer if
    // the text was cut.
    socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 +
                               std::min(size_t(n), sizeof address.sun_path - 2));
    if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        bool taken = errno == EADDRINUSE;
        close(s);
        return taken ? 1 : 0;
    }
    // Kept open and never listened on: holding the bound name is the whole lock, and the system
    // releases it when the process ends.
    instance_lock = s;
    return 0;
}

}  // namespace zu::win
