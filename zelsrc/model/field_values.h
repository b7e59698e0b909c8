// The values of a field as a short text of a few lines, for the value popup:
// long vectors, many pins and long texts are cut to their beginning and end.
#ifndef ZEL_MODEL_FIELD_VALUES_H
#define ZEL_MODEL_FIELD_VALUES_H

#include <string>

#include "zel_plugin.h"

// Room format_element needs.
enum { ZEL_ELEMENT_CHARS = 64 };

// Element i of the pin's value printed with the element format into buffer
// (at least ZEL_ELEMENT_CHARS): bytes and ints as integers, floats and
// scalars as doubles, dynamic arrays from their buffer; nothing for other
// types or an element beyond the value. Returns buffer.
char* format_element(char* buffer, const char* format, vok_pin* pin, int i);
// The value of one vector pin on a new line: more than 5 elements show the
// first 3, " .. " and the last 2. The caller frees the text.
char* format_vector(vok_pin* pin);
// The text of the field's values: the heading "inp_<k>: " or "out_<k>: ",
// then the pins or the elements.
std::string ZelFieldValuesText(vok_field* field);

// Element k of a field as a float, for display: in a packed field (or one
// holding a single dynamic array) element k of the first pin's array read by
// the pin's type letter (for '<' the element letter); else the value of pin k.
// 0 for other types or an element beyond the value.
float fPinVal(vok_field* field, int k, char pin_type, char element_type);
// Appends text to description so that the result stays under limit
// characters: a text too long keeps its beginning and end around "..".
void mkLengthLimitedDescription(std::string* description, const char* text, int limit);

#endif
