/*
 * Splits a text at white space and markup characters, reduces each piece to a lower-case word or a
 * number class, and counts the results in a bag. A second function writes such a bag to a file.
 */
#include "ParseText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// Removes the first occurrence of c only; a text without c is left as it is.
std::string& erase(std::string& s, char c) {
  std::string::size_type pos = s.find(c);
  if (pos != std::string::npos) s.erase(pos, 1);
  return s;
}

// Character classes of the default "C" locale, whatever locale the host set.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isPrint(unsigned char c) { return c >= 0x20 && c < 0x7f; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isPunct(unsigned char c) { return isPrint(c) && c != ' ' && !isDigit(c) && !isAlpha(c); }

const char* numberClass(long long value) {
  // The magnitude of the most negative value does not fit; it is large anyway.
  unsigned long long m = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                   : static_cast<unsigned long long>(value);
  // The year range is tested before the rest, and the sign is ignored: 1950 and -1950 are both
  // years, 99 is small, 100 and 2010 are large.
  if (m >= 1941 && m <= 2009) return "#-year";
  if (m <= 99) return "#-small";
  return "#-large";
}

}  // namespace

void getBagOfWords(char* text, bag& bag) {
  // Blanking these characters separates tag names from the text: "<b>word</b>" yields b, word and
  // b.
  for (char* p = text; *p; ++p) {
    switch (*p) {
      case '<': case '>': case ':': case '=': case '.': case '/': *p = ' '; break;
      default: break;
    }
  }
  bag.clear();

  const char* p = text;
  while (*p) {
    while (*p && isSpace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !isSpace(static_cast<unsigned char>(*p))) ++p;
    std::string token(start, p);

    // Done before the number test, so that "$1,200" is read as 1200 and not as 1.
    for (char c : {'(', '[', '{', ')', ']', '}', '$', ','}) erase(token, c);

    const char* begin = token.c_str();
    char* end = nullptr;
    // Base 0 also accepts hexadecimal and octal forms. A leading number is enough: "3rd" reads as
    // 3 and counts as small.
    long long value = std::strtoll(begin, &end, 0);
    std::string word;
    if (end != begin) {
      word = numberClass(value);
    } else {
      for (char c : token) {
        unsigned char u = static_cast<unsigned char>(c);
        // The hyphen is kept although it is punctuation, so "well-known" stays one word. Digits,
        // other punctuation and bytes outside ASCII are dropped.
        if (c == '-') word += c;
        else if (isDigit(u) || isPunct(u) || !isPrint(u)) continue;
        else word += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
      }
    }
    // A piece made up of dropped characters, such as "&", leaves nothing to count.
    if (!word.empty()) ++bag[word];
  }
}

void save(const char* fileName, bag& bag) {
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "can't open file" << std::endl;
    return;
  }
  for (const auto& entry : bag) out << entry.second << '\t' << entry.first << std::endl;
}
