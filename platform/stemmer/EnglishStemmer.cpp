/*
 * Wraps one libstemmer stemmer, created in the constructor and freed in the destructor, to stem
 * UTF-8 words in place.
 */
#include "EnglishStemmer.h"

#include <libstemmer.h>

#include <new>

namespace stemming {

EnglishStemmer::EnglishStemmer() : m_stemmer(sb_stemmer_new("english", "UTF_8")) {
  if (!m_stemmer) throw std::bad_alloc();
}

EnglishStemmer::~EnglishStemmer() { sb_stemmer_delete(m_stemmer); }

void EnglishStemmer::operator()(std::string& word) {
  if (word.empty()) return;
  const sb_symbol* out = sb_stemmer_stem(m_stemmer, reinterpret_cast<const sb_symbol*>(word.data()),
                                         static_cast<int>(word.size()));
  if (!out) throw std::bad_alloc();
  // The buffer belongs to the stemmer and its next call overwrites it, so the stem is copied.
  word.assign(reinterpret_cast<const char*>(out), static_cast<size_t>(sb_stemmer_length(m_stemmer)));
}

}  // namespace stemming
