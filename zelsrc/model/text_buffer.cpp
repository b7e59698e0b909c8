/*
 * Builds texts whose length is not known beforehand, in a reusable buffer that doubles its
 * capacity or as a fresh string. Each append leaves a NUL behind the text, so the buffer reads as
 * a C string between calls. Formatting measures first and writes second.
 */
#include "model/text_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zel {

// At least one byte, since clear writes buf_[0] and doubling a capacity of 0 would never end.
GrowText::GrowText(size_t initial) : buf_(initial < 1 ? 1 : initial, 0) {}

void GrowText::clear() {
  len_ = 0;
  buf_[0] = 0;
}

void GrowText::reserve(size_t need) {
  size_t cap = buf_.size();
  if (need <= cap) return;
  while (cap < need) cap *= 2;
  buf_.resize(cap, 0);
}

void GrowText::append(const char* s, size_t n) {
  if (!s || n == 0) return;
  reserve(len_ + n + 1);
  std::memcpy(buf_.data() + len_, s, n);
  len_ += n;
  buf_[len_] = 0;
}

void GrowText::append(const char* s) {
  if (s) append(s, std::strlen(s));
}

void GrowText::appendf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  append(VFormat(fmt, ap));
  va_end(ap);
}

std::string EscapeForFormat(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p == '%') out += '%';
  }
  return out;
}

std::string VFormat(const char* fmt, va_list ap) {
  va_list ap2;
  // Measuring uses up a va_list, so it runs on a copy and ap is still fresh for the writing pass.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap2);
  va_end(ap2);
  std::string s;
  if (n > 0) {
    s.resize(static_cast<size_t>(n));
    std::vsnprintf(s.data(), static_cast<size_t>(n) + 1, fmt, ap);
  }
  return s;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = VFormat(fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace zel
