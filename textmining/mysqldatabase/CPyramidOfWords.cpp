/*
 * Builds and frees the level vectors of a set of pyramids; a new vector stays in a unique_ptr
 * until the raw-pointer containers, which the destructor empties, have room for it.
 */
#include "CPyramidOfWords.h"

#include <memory>

#include "CSparseVector.h"

template <class T>
CPyramidOfWords<T>::CPyramidOfWords(int n) : numLevels(n < 0 ? 0 : n) {
  current.assign(static_cast<size_t>(numLevels), nullptr);
}

template <class T>
CPyramidOfWords<T>::~CPyramidOfWords() {
  for (auto& p : pyramids)
    for (CVector<T>* v : p) delete v;
  for (CVector<T>* v : topics) delete v;
}

template <class T>
void CPyramidOfWords<T>::addPyramid(int id, CDenseVector<T>* levelVectors) {
  std::vector<std::unique_ptr<CVector<T>>> made;
  made.reserve(static_cast<size_t>(numLevels));
  for (int l = 0; l < numLevels; ++l) {
    auto v = std::make_unique<CSparseVector<T>>(levelVectors[l]);
    T length = v->euclideanLength(false);
    // The vector (3, 4) has length 5 and becomes (0.6, 0.8). A zero vector is not divided.
    if (length > 0) *v /= length;
    made.push_back(std::move(v));
  }
  std::vector<CVector<T>*> entry;
  entry.reserve(made.size());
  ids.push_back(id);
  try {
    // ids and pyramids share their index, so a failed emplace_back takes the new id out again.
    pyramids.emplace_back();
  } catch (...) {
    ids.pop_back();
    throw;
  }
  // Nothing below throws: the vectors change owner.
  for (size_t l = 0; l < made.size(); ++l) {
    current[l] = made[l].get();
    entry.push_back(made[l].release());
  }
  pyramids.back().swap(entry);
}

template <class T>
void CPyramidOfWords<T>::addTopics(CVector<T>* topicVector) {
  // If push_back throws, the vector is deleted here.
  std::unique_ptr<CVector<T>> owned(topicVector);
  topics.push_back(owned.get());
  owned.release();
}

// The template bodies are in this source file, so a further element type needs its own line here.
template class CPyramidOfWords<float>;
template class CPyramidOfWords<double>;
