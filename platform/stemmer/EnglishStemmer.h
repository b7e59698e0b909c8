// The English (Porter2) stemmer, applied in place to a word.
#ifndef STEMMING_ENGLISH_STEMMER_H
#define STEMMING_ENGLISH_STEMMER_H

#include <string>

struct sb_stemmer;

namespace stemming {

class EnglishStemmer {
 public:
  EnglishStemmer();
  ~EnglishStemmer();
  EnglishStemmer(const EnglishStemmer&) = delete;
  EnglishStemmer& operator=(const EnglishStemmer&) = delete;

  // Replaces word by its stem. Words are expected in lower case.
  void operator()(std::string& word);

 private:
  sb_stemmer* m_stemmer;
};

}  // namespace stemming

#endif
