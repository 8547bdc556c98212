// display/display.h: the default format of nouns, printing character tables, showing
// results, the boxed display, the boxed representation of verbs, and the display settings.
#pragma once
#include <cstdint>
#include <string>
#include "core/array.h"

namespace zu {

// The settings of the display.
struct DisplaySettings {
    int precision = 6;       // significant digits of FLOAT and COMPLEX atoms, 1 to 20
    Array* forms = nullptr;  // representation codes used to show verbs (INT list)
    unsigned char box_chars[11] = {0xDA, 0xC2, 0xBF, 0xC3, 0xC5, 0xB4,
                                   0xC0, 0xC1, 0xD9, 0xB3, 0xC4};
    // On: results are shown for a terminal that shows UTF-8 (boxes drawn with the Unicode
    // frames, cells measured in display columns) and all output is sent as UTF-8.
    bool utf8 = false;
};
extern DisplaySettings display_settings;

// Makes the permanent display forms (display_settings.forms, the list 2). Called once at start-up,
// after the permanent constants; display_result also works before it (forms taken as 2).
bool init_display();

// Any noun as a CHAR array whose last axis is a line of text; null for other types.
Array* format_default(Array* y);
// The atoms of a BOOL, INT, FLOAT or COMPLEX array as right-aligned columns of text.
using AtomFormatter = int (*)(const uint8_t* atom, char* slot);
Array* format_numeric_table(Array* y, int slot_size, AtomFormatter formatter);
// The per-type atom formatters: write the atom's text into slot (no terminating zero is
// needed) and return its length.
int format_bool_atom(const uint8_t* atom, char* slot);
int format_int_atom(const uint8_t* atom, char* slot);
int format_float_atom(const uint8_t* atom, char* slot);
int format_complex_atom(const uint8_t* atom, char* slot);
// One double in the language's notation at the display's precision; returns the length
// (at most 28).
int format_float_text(double v, char* text);

// Writes a CHAR array one row per line, empty lines between planes; false on failure.
bool print_table(Array* t);
// Empty lines written before plane i (i >= 1) of a character array whose axes are lead
// (lead_rank of them), then rows, then the columns: one for each of the products rows,
// rows times the last leading axis, ... (the product of all axes left out) that divides
// the number of rows written before the plane.
int64_t empty_lines_before(int64_t lead_rank, const int32_t* lead, int64_t rows, int64_t plane);
// The rank-2 CHAR table that print_table would write.
Array* to_table(Array* t);
// Shows one result; returns it, or null on failure.
Array* display_result(Array* v);
void set_print_precision(int digits);

// The boxed display of a non-empty BOXED array as a CHAR array: the leading axes of y, then
// the height and width of one drawn table.
Array* format_boxed(Array* y);
// One line of a drawn table: kind 0 top, 3 separator, 6 bottom, 9 content row; the line is
// 1 + the sum of the widths characters long.
void table_line(int kind, const int32_t* widths, int64_t columns, char* destination);

// ---- a terminal that shows UTF-8 (terminal.cpp; display_settings.utf8 on) ------------
// Appends the bytes as the terminal is sent them: valid UTF-8 as it is, every other byte
// above 127 as its code page 437 character.
void append_terminal_text(std::string& out, const char* bytes, int64_t length);
// A place at or before `at` where the bytes can be cut without splitting a UTF-8 sequence.
int64_t terminal_cut(const char* bytes, int64_t length, int64_t at);
// The columns the bytes take on the terminal.
int64_t terminal_columns_of(const char* bytes, int64_t length);
// Shows a non-empty boxed noun for the terminal; false on failure.
bool print_boxed_for_terminal(Array* y);

// The boxed representation of any value (a noun is its own representation).
Array* boxed_rep(Array* v);
// The boxed representation as display form 2 and 5!:2 give it: a result that is not boxed
// (a primitive's spelling or a name) made a one-element list of one box.
Array* boxed_form(Array* v);

// Builders of the display forms 1 to 5 (index = code; row 0 empty), each given the entity
// and its name (a CHAR list, or null for an unnamed entity): atomic, boxed, record, tree
// and linear representation.
using RepresentationBuilder = Array* (*)(Array* v, Array* name);
extern const RepresentationBuilder representation_builders[6];

}  // namespace zu
