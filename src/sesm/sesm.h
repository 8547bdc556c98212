// sesm/sesm.h: the terminal Session Manager, the program a user meets when zu starts on a
// terminal. It starts the windowed interpreter as its peer and keeps the Session
// Manager's side of the conversation; the terminal side lives in terminal.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zu::sesm {

// The session: the exit code (0 after a normal end, 1 when the interpreter could not be
// started or went away).
int sesm_main(int argc, char** argv);

// ---- terminal.cpp ---------------------------------------------------------------
// Locale, character set and the history file; restored and saved by close_terminal.
void open_terminal();
void close_terminal();
// Output as the interpreter sent it: CR LF becomes a line feed and, on a UTF-8 terminal,
// the box-drawing bytes of code page 437 become their Unicode characters.
void show_output(const uint8_t* text, size_t length);
// The same conversion into a string (for tests and for show_output).
std::string terminal_text(const uint8_t* text, size_t length, bool utf8, bool* pending_cr);
// Line input at the prompt: on_line gets each line (null at the end of input).
void begin_input(const std::string& prompt, void (*on_line)(char* line));
void end_input();
bool input_active();
void read_input();   // the terminal has bytes: read them
void clear_input();  // Ctrl-C at the prompt: the line is dropped, a fresh prompt shown
void remember(const char* line);
// Runs $VISUAL, else $EDITOR, else vi on a copy of text; false if the editor failed.
bool edit_text(const std::string& text, std::string* edited);
// Terminal size, 0 when unknown.
int terminal_columns();
int terminal_lines();

}  // namespace zu::sesm
