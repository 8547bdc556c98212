// sesm/sesm.h: the terminal Session Manager, the program a user meets when zu starts on a
// terminal. It starts the windowed interpreter as its peer and keeps the Session
// Manager's side of the conversation; the terminal side lives in terminal.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zu::sesm {

// The session: the exit code (0 after a normal end, 1 when the interpreter could not be
// started or went away).
int sesm_main(int argc, char** argv);

// ---- terminal.cpp ---------------------------------------------------------------
// Locale, character set and the history file; restored and saved by close_terminal.
void open_terminal();
void close_terminal();
// The terminal's locale is UTF-8 (the locale is read once, numbers kept in "C").
bool terminal_is_utf8();
// Output as the interpreter sent it: CR LF becomes a line feed, and a row wider than the
// terminal is folded at a blank with the rest indented. The end of a row that has no line
// feed yet is held until finish_output.
void show_output(const uint8_t* text, size_t length);
void finish_output();
// The CR LF conversion alone, into a string (a CR at the end is held in *pending_cr).
std::string terminal_text(const uint8_t* text, size_t length, bool* pending_cr);
// Ctrl-Z: the terminal put back as it was, the process stopped; when continued, the line
// being typed drawn again.
void suspend_terminal();
// The names the interpreter has defined that begin with prefix (for Tab); manager.cpp.
std::vector<std::string> defined_names(const std::string& prefix);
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
