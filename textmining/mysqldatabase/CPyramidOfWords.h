// CPyramidOfWords<T>: documents described by one word vector per level of a
// word hierarchy (T = float, double; the loaders use float).
//
// Each pyramid is a document id with numLevels sparse level vectors, each
// scaled to unit length (a zero vector stays as it is), and optionally a topic
// vector. The set owns every vector it holds and deletes them with itself.
#ifndef MYSQLDATABASE_CPYRAMIDOFWORDS_H
#define MYSQLDATABASE_CPYRAMIDOFWORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CVector.h"

template <class T>
class CPyramidOfWords {
 public:
  // numLevels < 0 counts as 0.
  explicit CPyramidOfWords(int numLevels);
  ~CPyramidOfWords();
  CPyramidOfWords(const CPyramidOfWords&) = delete;
  CPyramidOfWords& operator=(const CPyramidOfWords&) = delete;

  // Adds a pyramid from numLevels dense level vectors (copied).
  void addPyramid(int id, CDenseVector<T>* levels);
  // Takes a new topic vector for the next pyramid without one.
  void addTopics(CVector<T>* topicVector);

  int levels() const { return numLevels; }
  int size() const { return static_cast<int>(pyramids.size()); }
  int id(int p) const { return ids[p]; }
  const CVector<T>& level(int p, int l) const { return *pyramids[p][l]; }
  bool hasTopics(int p) const { return p >= 0 && p < static_cast<int>(topics.size()); }
  const CVector<T>& topicVector(int p) const { return *topics[p]; }

  // The word and weight of each dimension, per level.
  std::vector<std::vector<std::string>>& words() { return levelWords; }
  const std::vector<std::vector<std::string>>& words() const { return levelWords; }
  std::vector<std::vector<float>>& weights() { return levelWeights; }
  const std::vector<std::vector<float>>& weights() const { return levelWeights; }

 private:
  std::vector<int32_t> ids;
  std::vector<CVector<T>*> current;
  std::vector<std::vector<CVector<T>*>> pyramids;
  std::vector<CVector<T>*> topics;
  std::vector<std::vector<std::string>> levelWords;
  std::vector<std::vector<float>> levelWeights;
  int32_t numLevels;
};

extern template class CPyramidOfWords<float>;
extern template class CPyramidOfWords<double>;

#endif
