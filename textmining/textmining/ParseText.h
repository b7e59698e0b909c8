// Bag of words: the normalised words of a text with their counts; numbers enter
// as one of three number classes.
#ifndef TEXTMINING_PARSETEXT_H
#define TEXTMINING_PARSETEXT_H

#include <cstdint>
#include <string>
#include <unordered_map>

// The classic multiplicative string hash: h = 5*h + c over the signed bytes.
struct HashString {
  size_t operator()(const std::string& s) const {
    uint64_t h = 0;  // 64-bit arithmetic, wrapping
    for (char c : s) h = 5 * h + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    // The low 32 bits as a signed int, widened with its sign.
    return static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(h))));
  }
};

struct HashStringCompare {
  bool operator()(const std::string& a, const std::string& b) const { return a == b; }
};

typedef std::unordered_map<std::string, int32_t, HashString, HashStringCompare> bag;

// Empties the bag and fills it from the zero-terminated text, which is modified in place.
void getBagOfWords(char* text, bag& bag);

// Writes one line "count\tword" per entry of the bag.
void save(const char* fileName, bag& bag);

#endif
