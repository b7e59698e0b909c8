// Topologies of the self-organising map: where the nodes of a map lie.
// A topology numbers its nodes from 0 and groups them in rings; the map
// library builds one through CSOM<T>::setCartesianTopology or
// setHyperbolicTopology.
#ifndef SOM_CSOMTOPOLOGY_H
#define SOM_CSOMTOPOLOGY_H

#include <cstdint>
#include <utility>
#include <vector>

class CSOMTopology {
 public:
  // Topology type codes.
  enum { CARTESIAN = 1, HYPERBOLIC = 2, HIERARCHICAL_HYPERBOLIC = 4, GROWING_HIERARCHICAL_HYPERBOLIC = 8 };

  virtual ~CSOMTopology();

  // The size values the topology was built from.
  virtual void getSize(std::vector<int32_t>& sizes) const = 0;
  int nodeCount() const { return static_cast<int>(nodeList.size()); }
  // Node numbers per flow item: the number of rings after entry 0, or the
  // number of entries when there are fewer than two.
  int domains() const;

  int32_t type = 0;
  // First and last node, inclusive, of each ring; entry 0 is not a ring of
  // its own.
  std::vector<std::pair<int32_t, int32_t>> rings;
  // One flag per node, used by growing maps; empty in a new topology.
  std::vector<bool> active;
  // The nodes of the topology, in order (node i at index i).
  std::vector<int32_t> nodeList;

 protected:
  // nodeList 0 .. n - 1.
  void numberNodes(int n);
};

// A grid of sizes[0] x sizes[1] x ... nodes, row by row; one ring entry
// holding every node.
class CCartesianTopology : public CSOMTopology {
 public:
  // Throws CException for a negative size or more than 2^24 nodes.
  explicit CCartesianTopology(const std::vector<int32_t>& sizes);
  void getSize(std::vector<int32_t>& sizes) const override { sizes = m_sizes; }

 private:
  std::vector<int32_t> m_sizes;
};

// A centre node 0 and `ringCount` rings around it; ring k holds
// `firstRing` x 2^(k-1) nodes, numbered on from the ring before. Ring entry 0
// is the centre, entry k ring k. `parameter` is kept for the caller.
class CHyperbolicTopology : public CSOMTopology {
 public:
  // Throws CException for a negative count or more than 2^24 nodes.
  CHyperbolicTopology(int firstRing, int ringCount, int parameter);
  void getSize(std::vector<int32_t>& sizes) const override { sizes = {m_firstRing, m_ringCount}; }
  int parameter() const { return m_parameter; }

 private:
  int32_t m_firstRing, m_ringCount, m_parameter;
};

#endif
