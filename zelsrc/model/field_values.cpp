/*
 * Turns the values held by a field's pins into short display text and reads single elements as
 * floats. ZelFieldValuesText writes a heading, then hands the field to packed_text, which lists
 * the elements of the first pin's array, or to unpacked_text, which goes pin by pin. Elements are
 * printed with a format kept in a file-wide variable, so use_format_of has to run for the right
 * type first. fPinVal makes its own choice between array and pins and does not touch that format.
 */
#include "model/field_values.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The element format of the text being built.
char g_element_format[16] = "% .4g ";

// format_element passes an int for 'c' and 'i' and a double for 'f' and 's', so the conversion
// chosen here has to match the type of the pin printed next.
void use_format_of(char type) {
  std::snprintf(g_element_format, sizeof g_element_format, "%s", type == 'c' || type == 'i' ? "% d " : "% .4g ");
}

std::string printf_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  // This pass only measures the text. It uses up ap, which is why the second pass reads the copied
  // list; a negative result gives an empty string.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

// The element letter of a dynamic array ('f', 'i', 'c'), else 0.
char dyn_letter(const vok_pin* p) {
  for (char c : {'F', 'I', 'C'})
    if (vok_is_dynarray_p(p, c)) return static_cast<char>(std::tolower(c));
  return 0;
}

// The type of the pin's elements: its letter, or a dynamic array's element letter.
char element_type(const vok_pin* p) {
  char d = dyn_letter(p);
  return d ? d : t_of_p(p);
}

int element_count(const vok_pin* p) { return dyn_letter(p) ? vok_dim_of_dynarray_p(p) : dim_of_p(p); }

// Newlines as "\n"; beyond 45 characters the first 30, the separator and the last 15.
std::string shortened(const char* text, bool quoted) {
  std::string t = text ? text : "";
  auto escaped = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n') out += "\\n";
      else out += c;
    }
    return out;
  };
  const char* q = quoted ? "\"" : "";
  // The text is measured and cut before escaping, so a newline counts as one character and its
  // escape is never split. A text of 46 characters loses just one.
  if (t.size() <= 45) return std::string("\n") + q + escaped(t) + q;
  return std::string("\n") + q + escaped(t.substr(0, 30)) + q + " .. " + q + escaped(t.substr(t.size() - 15)) + q;
}

// The element array of a vector pin or dynamic array.
const void* element_data(const vok_pin* p) {
  if (!p || !p->val) return nullptr;
  return dyn_letter(p) ? static_cast<const vok_dynarray*>(p->val)->buf : p->val;
}

const char* text_of(const vok_pin* p) { return p && p->val ? static_cast<const char*>(p->val) : nullptr; }

void append_element(std::string* out, vok_pin* p, int i) {
  char buf[ZEL_ELEMENT_CHARS];
  *out += "\n";
  *out += format_element(buf, g_element_format, p, i);
}

// The elements of a packed field's value, each on a line of its own.
void append_elements(std::string* out, vok_pin* p, int n) {
  // With 9 elements, 0 to 4 and 6 to 8 are shown and only element 5 is left out.
  if (n <= 8) {
    for (int i = 0; i < n; ++i) append_element(out, p, i);
    return;
  }
  for (int i = 0; i < 5; ++i) append_element(out, p, i);
  *out += "\n  ... ";
  for (int i = n - 3; i < n; ++i) append_element(out, p, i);
}

void append_pin(std::string* out, vok_pin* p) {
  char t = t_of_p(p);
  if (t == 't') {
    *out += shortened(text_of(p), true);
  } else if (t == 'f' || t == 'c' || t == 'i' || t == 's') {
    use_format_of(t);
    // The text comes back as a heap copy that has to be freed here.
    char* v = format_vector(p);
    *out += v;
    std::free(v);
  } else {
    const char* d = vok_description_of_typed_pin(p);
    const char* name = vok_typename_of(p);
    if (d && *d) *out += std::string("\n") + d;
    else *out += printf_text("\n<%s>", name ? name : "");
  }
}

void packed_text(std::string* out, vok_field* f) {
  vok_pin* p = f->pins[0];
  const char* prefix = dyn_letter(p) ? "dyn " : "";
  // For a dynamic array, count and type are those of its elements, so a '<' pin holding floats
  // takes the 'f' case below.
  int n = element_count(p);
  char type = element_type(p);
  use_format_of(type);
  switch (type) {
    case 't': {
      const char* t = text_of(p);
      *out += printf_text("string[%zd]:", t ? static_cast<ssize_t>(std::strlen(t)) : static_cast<ssize_t>(0));
      *out += t ? shortened(t, true) : std::string("(NULL)");
      return;
    }
    case 'f':
      // A single float stands directly after the heading, without a type and count; a missing
      // value shows as 0.
      if (n == 1) {
        const float* v = static_cast<const float*>(element_data(p));
        *out += printf_text("%g", v ? static_cast<double>(v[0]) : 0.0);
        return;
      }
      *out += printf_text("%sfloat[%d]:", prefix, n);
      break;
    case 'i': *out += printf_text("%sint[%d]:", prefix, n); break;
    case 'c': *out += printf_text("%sbyte[%d]:", prefix, n); break;
    case 's': *out += printf_text("%s vector[%d]:", prefix, n); break;
    default: {
      const char* name = vok_typename_of(p);
      const char* d = vok_description_of_typed_pin(p);
      *out += printf_text(" <%s>\n", name ? name : "");
      if (d && *d) *out += d;
      return;
    }
  }
  append_elements(out, p, n);
}

void unpacked_text(std::string* out, vok_field* f) {
  int n = f->npins;
  // Above 8 pins, the first 5 are listed by the loop below and the last 3 after the dots.
  int listed = n <= 8 ? n : 5;
  if (has_only_scalar_pins(f)) {
    if (n == 1) {
      const float* v = static_cast<const float*>(f->pins[0]->val);
      *out += printf_text(" %g", v ? static_cast<double>(*v) : 0.0);
      return;
    }
    if (n > 8) *out += printf_text("%d scalars:", n);
  } else {
    *out += shortened(fmt_of_f(f), false);
  }
  for (int k = 0; k < listed; ++k) append_pin(out, f->pins[k]);
  if (n > 8) {
    *out += "\n ... ";
    for (int k = n - 3; k < n; ++k) append_pin(out, f->pins[k]);
  }
}

}  // namespace

char* format_element(char* buffer, const char* format, vok_pin* pin, int i) {
  buffer[0] = 0;
  const void* data = element_data(pin);
  // Missing data or an index out of range leaves the empty string set above, so callers can append
  // the buffer unchecked.
  if (!data || i < 0 || i >= element_count(pin)) return buffer;
  const size_t n = ZEL_ELEMENT_CHARS;
  switch (element_type(pin)) {
    case 'c': std::snprintf(buffer, n, format, static_cast<int>(static_cast<const signed char*>(data)[i])); break;
    case 'i': std::snprintf(buffer, n, format, static_cast<const int32_t*>(data)[i]); break;
    case 'f':
    case 's': std::snprintf(buffer, n, format, static_cast<double>(static_cast<const float*>(data)[i])); break;
    default: break;
  }
  return buffer;
}

char* format_vector(vok_pin* pin) {
  std::string out = "\n";
  // A null pin gives just the newline. Six elements show as 0, 1, 2, the dots, then 4 and 5.
  int n = pin ? element_count(pin) : 0;
  char buf[ZEL_ELEMENT_CHARS];
  if (n <= 5) {
    for (int i = 0; i < n; ++i) out += format_element(buf, g_element_format, pin, i);
  } else {
    for (int i = 0; i < 3; ++i) out += format_element(buf, g_element_format, pin, i);
    out += " .. ";
    for (int i = n - 2; i < n; ++i) out += format_element(buf, g_element_format, pin, i);
  }
  return VokStrDup(out.c_str());
}

std::string ZelFieldValuesText(vok_field* f) {
  if (!f) return std::string();
  std::string out = printf_text("%s_%d: ", is_out_f(f) ? "out" : "inp", id_of_f(f));
  if (f->npins <= 0 || !f->pins[0]) return out;
  // A lone pin holding a dynamic array counts as packed, so its elements are listed; append_pin
  // would give only its description or type name.
  bool packed = is_packed(f) || (f->npins == 1 && dyn_letter(f->pins[0]));
  if (packed) packed_text(&out, f);
  else unpacked_text(&out, f);
  return out;
}

void mkLengthLimitedDescription(std::string* description, const char* text, int limit) {
  int dl = static_cast<int>(description->size());
  int tl = static_cast<int>(std::strlen(text));
  if (dl + tl < limit) {
    *description += text;
    return;
  }
  int overflow = dl + tl + 1 - limit;
  int room = tl - overflow;
  // When two characters or fewer would be left for the text, the description stays as it is.
  if (overflow >= tl - 2) return;
  int head = static_cast<int>(0.7 * room);
  int tail = static_cast<int>(0.3 * room);
  description->append(text, static_cast<size_t>(head));
  *description += "..";
  description->append(text + tl - tail, static_cast<size_t>(tail));
}

namespace {

float element_of(const void* data, char type, int k) {
  switch (type) {
    case 'f': return static_cast<const float*>(data)[k];
    case 'i': return static_cast<float>(static_cast<const int32_t*>(data)[k]);
    case 'c': return static_cast<float>(static_cast<const unsigned char*>(data)[k]);
    default: return 0;
  }
}

}  // namespace

float fPinVal(vok_field* field, int k, char pin_type, char element_type) {
  if (!field || k < 0 || field->npins <= 0 || !field->pins[0]) return 0;
  vok_pin* first = field->pins[0];
  bool dynamic = field->npins == 1 && t_of_p(first) == '<';
  if (is_packed(field) || dynamic) {
    const void* data = first->val;
    char type = pin_type;
    int n = dim_of_p(first);
    if (pin_type == '<') {
      // A typed value: its element array.
      if (!std::strchr("fic", element_type) || !element_type) return 0;
      // The element letter passed in must match what the array really holds, because the buffer is
      // read by that letter.
      if (!first->val || !vok_is_dynarray_p(first, static_cast<char>(std::toupper(element_type)))) return 0;
      data = static_cast<const vok_dynarray*>(first->val)->buf;
      type = element_type;
      n = vok_dim_of_dynarray_p(first);
    }
    return data && k < n ? element_of(data, type, k) : 0;
  }
  if (k >= field->npins || !field->pins[k] || !field->pins[k]->val) return 0;
  vok_pin* p = field->pins[k];
  char t = t_of_p(p);
  // Here the pin's own type decides and the letters passed in are ignored. A scalar is stored as a
  // float, so 's' is read as 'f'.
  return t == 's' || t == 'f' || t == 'i' || t == 'c' ? element_of(p->val, t == 's' ? 'f' : t, 0) : 0;
}
