// Growable texts for everything the editor builds from dialog entries, and the
// escaping of texts that go into a dialog format.
#ifndef ZEL_MODEL_TEXT_BUFFER_H
#define ZEL_MODEL_TEXT_BUFFER_H

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace zel {

// A NUL-terminated text whose capacity doubles until the text fits.
class GrowText {
 public:
  explicit GrowText(size_t initial = 1025);
  void clear();
  void append(const char* s, size_t n);
  void append(const char* s);
  void append(const std::string& s) { append(s.data(), s.size()); }
  void push(char c) { append(&c, 1); }
  void appendf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void assign(const char* s) {
    clear();
    append(s);
  }
  char* data() { return buf_.data(); }
  const char* c_str() const { return buf_.data(); }
  size_t size() const { return len_; }
  size_t capacity() const { return buf_.size(); }

 private:
  void reserve(size_t need);
  std::vector<char> buf_;
  size_t len_ = 0;
};

// The text with every '%' doubled, so that it shows as itself in a dialog
// format and cannot add entries.
std::string EscapeForFormat(const char* text);

// printf into a std::string of any length.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* fmt, va_list ap);

}  // namespace zel

#endif
