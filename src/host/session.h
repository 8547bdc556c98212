// host/session.h: the session host, the interpreter's side of the conversation with the
// Session Manager: its hidden window, the shared output block, break requests, the
// Session Manager services and shutdown.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "host/win.h"

namespace zu {

// The DDE application name of the Session Manager.
constexpr const char* SESSION_APPLICATION = "zu_sesm_server";
// The private switch that starts the windowed entry: zu --zu-windowed-entry DESCRIPTOR.
constexpr const char* WINDOWED_ENTRY_SWITCH = "--zu-windowed-entry";

// Shared output block: 8000 bytes; offset 2 holds 7 (OEM text), offset 4 the kind of the
// pending output, then the text with CR LF line ends and a 0 byte.
constexpr int SESSION_BLOCK_BYTES = 8000;
constexpr int SESSION_TEXT_START = 4;
constexpr int SESSION_FLUSH_THRESHOLD = SESSION_TEXT_START + 4000;
constexpr int SESSION_QUERY_LIMIT = 7992;
// Commands that arrive while a line runs run nested inside it, at most this deep.
constexpr int SESSION_NESTING_LIMIT = 8;

// The process entry of the windowed interpreter; the exit code.
int host_main(win::HINSTANCE instance, win::HINSTANCE previous_instance, const char* command_line,
              int show_mode);
// Joins the desktop at the descriptor (-1: none) and runs host_main.
int windowed_entry(int descriptor);
// The session-mode destination of every output operation.
void append_output(int kind, int64_t length, const char* bytes);
// Sends the pending output and waits for its acknowledgement.
void flush_output();
// The break poll of the allocator in session mode.
void drain_messages();
// Every shutdown path of session mode: pending output sent, terminate posted, window closed.
void end_conversation();

// 11!:0 y: query the Session Manager; a two-column table of boxed keys and values.
Array* session_query(Array* y, Array* self);
// 11!:1 y: the text y as edited on the Session Manager side.
Array* session_edit(Array* y, Array* self);
// 0!:55 y: close the log and the session and end the interpreter.
Array* end_session(Array* y, Array* self);

}  // namespace zu
