// host/win.h: a small windowing layer with the calls the session host and the Session
// Manager use: window classes and windows, one message queue per process, posted and sent
// messages, global atoms and global memory blocks. Two processes share one desktop over a
// local sequenced-packet socket; a shareable block is memory both processes map.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zu::win {

using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uint32_t;
using LPARAM = uint32_t;
using LRESULT = int32_t;
using ATOM = uint16_t;
using HGLOBAL = uint16_t;
using HINSTANCE = uint32_t;
using HICON = uint32_t;
using HCURSOR = uint32_t;
using HBRUSH = uint32_t;
using HMENU = uint32_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

inline uint16_t LOWORD(uint32_t v) { return uint16_t(v & 0xFFFF); }
inline uint16_t HIWORD(uint32_t v) { return uint16_t(v >> 16); }
inline LPARAM MAKELPARAM(uint16_t low, uint16_t high) { return LPARAM(low) | (LPARAM(high) << 16); }

// Messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_DDE_INITIATE = 0x03E0,
    WM_DDE_TERMINATE = 0x03E1,
    WM_DDE_ADVISE = 0x03E2,
    WM_DDE_UNADVISE = 0x03E3,
    WM_DDE_ACK = 0x03E4,
    WM_DDE_DATA = 0x03E5,
    WM_DDE_REQUEST = 0x03E6,
    WM_DDE_POKE = 0x03E7,
    WM_DDE_EXECUTE = 0x03E8,
};

constexpr HWND HWND_BROADCAST = 0xFFFF;

// Class and window styles, show modes, peek flags, message-box styles and answers.
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002 };
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1 };
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001 };
enum : UINT { MB_OK = 0x0000, MB_ICONEXCLAMATION = 0x0030 };
enum : int { IDOK = 1 };

// Global memory flags.
enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_DDESHARE = 0x2000 };

// Stock objects, icons and cursors are plain values.
enum : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4 };
// Predefined resources are numbers in the place of a name (MAKEINTRESOURCE).
inline const char* MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// ---- windows and messages ---------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* window_class);
HWND CreateWindow(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
bool ShowWindow(HWND hwnd, int show);
bool DestroyWindow(HWND hwnd);
// A window of this process, or one of the peer's while the peer is connected.
bool IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Waits for a message in the filter (all when both bounds are 0); 0 for WM_QUIT, -1 when
// nothing can arrive any more (the peer is gone and the queue holds nothing that fits).
// Messages sent by the peer are handled while waiting, as in every call that reads the queue.
int GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
bool PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A send to a window of the peer waits for the peer's window procedure; messages the peer
// sends meanwhile are handled, so an answer sent during the call arrives before it returns.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);

int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
uint32_t GetStockObject(int object);

// ---- atoms and global memory -----------------------------------------------------
ATOM GlobalAddAtom(const char* name);
// Copies the atom's name (at most size - 1 bytes and a 0); its length, 0 for an unknown atom.
UINT GlobalGetAtomName(ATOM atom, char* buffer, int size);
HGLOBAL GlobalAlloc(UINT flags, uint32_t bytes);
// The block's memory, or null for a handle that names no block (its own or a shared one
// of the peer's); blocks do not move, so the pointer stays good until the block is freed.
void* GlobalLock(HGLOBAL handle);
bool GlobalUnlock(HGLOBAL handle);
uint32_t GlobalSize(HGLOBAL handle);
HGLOBAL GlobalFree(HGLOBAL handle);

// ---- the desktop ----------------------------------------------------------------
// Joins the desktop whose other process is at the end of the socket descriptor: side 0
// is the process that made the socket, side 1 the one it started. Atoms and shareable
// blocks made so far are announced to the peer.
bool connect_desktop(int descriptor, int side);
// The socket descriptor, for a caller that waits on it with other descriptors (-1: none).
int desktop_descriptor();
bool peer_connected();
// The previous instance of a program on this desktop (0: none). The desktop is named by
// the environment variable ZU_DESKTOP; without one every instance is the first.
HINSTANCE previous_instance(const char* program);

}  // namespace zu::win
