// Saving a markers2d object into a string and loading one from a string,
// through the object's own FILE writer and reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <typename Save, typename T>
std::string SavedText(Save save, T* object) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  save(f, object);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// The reader's result, or -2 when the text cannot be opened as a stream.
template <typename Load, typename T>
int LoadText(Load load, T* object, const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return -2;
  int r = load(f, object);
  std::fclose(f);
  return r;
}
