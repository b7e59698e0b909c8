/*
 * Numbers the nodes of a topology from 0 and derives its ring ranges, all in the constructors,
 * which throw before a node list is allocated if the size is refused.
 */
#include "CSOMTopology.h"

#include "CException.h"

namespace {

const long long kMaxNodes = 1LL << 24;

}  // namespace

CSOMTopology::~CSOMTopology() = default;

int CSOMTopology::domains() const {
  int n = static_cast<int>(rings.size());
  return n >= 2 ? n - 1 : n;
}

void CSOMTopology::numberNodes(int n) {
  nodeList.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) nodeList[static_cast<size_t>(i)] = i;
}

CCartesianTopology::CCartesianTopology(const std::vector<int32_t>& sizes) : m_sizes(sizes) {
  type = CARTESIAN;
  // Without sizes the grid has 0 nodes, not the empty product 1, and its ring becomes the empty
  // range 0 to -1.
  long long n = sizes.empty() ? 0 : 1;
  for (int32_t s : sizes) {
    if (s < 0) throw CException("CCartesianTopology: size %d is negative", s);
    n *= s;
    // Checked after each factor, so n stays small enough that the next product fits in long long.
    if (n > kMaxNodes) throw CException("CCartesianTopology: more than %lld nodes", kMaxNodes);
  }
  numberNodes(static_cast<int>(n));
  rings.push_back({0, static_cast<int32_t>(n) - 1});
}

CHyperbolicTopology::CHyperbolicTopology(int firstRing, int ringCount, int parameter)
    : m_firstRing(firstRing), m_ringCount(ringCount), m_parameter(parameter) {
  type = HYPERBOLIC;
  if (firstRing < 0 || ringCount < 0)
    throw CException("CHyperbolicTopology: negative size (%d, %d)", firstRing, ringCount);
  rings.push_back({0, 0});
  // For firstRing 3 and ringCount 2, ring 1 is 1 to 3 and ring 2 is 4 to 9; next ends at 10, the
  // node count.
  long long next = 1, width = firstRing;
  for (int k = 1; k <= ringCount; ++k) {
    if (next + width > kMaxNodes) throw CException("CHyperbolicTopology: more than %lld nodes", kMaxNodes);
    rings.push_back({static_cast<int32_t>(next), static_cast<int32_t>(next + width - 1)});
    next += width;
    width *= 2;
  }
  numberNodes(static_cast<int>(next));
}
