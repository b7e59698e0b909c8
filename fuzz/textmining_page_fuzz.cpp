// Text-mining pages: tags stripped from any page (from an offset the first
// byte gives) and the bag of words of the page and of the stripped text.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ParseText.h"
#include "mvGenerator.h"

namespace {

mvGenerator* generator() {
  static mvGenerator* g = new mvGenerator();
  return g;
}

void bagOf(const std::string& text) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  bag b;
  getBagOfWords(buf.data(), b);
  for (const auto& [word, count] : b)
    if (count <= 0 || word.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
  generator();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
  const int from = data[0] % 16;
  std::string s = page;
  generator()->rmHTMLTags(&s, from);
  // The text before the offset stays; the rest only shrinks, and keeps no '<'.
  const size_t keep = std::min(page.size(), static_cast<size_t>(from));
  if (s.size() > page.size() || s.compare(0, keep, page, 0, keep) != 0) std::abort();
  if (page.size() > keep && s.find('<', keep) != std::string::npos) std::abort();
  bagOf(page);
  bagOf(s);
  return 0;
}
