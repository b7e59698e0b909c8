// CDenseRows<T>: one contiguous block of rows of equal width, the storage of
// dense vectors placed in it (a dataset keeps its items' input vectors here so
// that a search streams one array). The block never moves or grows. It is
// shared: the owner and every vector placed in a row hold a reference, and
// the block is freed with the last one, so a vector taken out of its dataset
// stays valid. A vector that stops using its row (it reallocates, is
// destroyed) or an item that moves its vector elsewhere counts a change; the
// owner trusts its record of which row holds which vector only while the
// count is the one it last saw.
#ifndef ML_CDENSEROWS_H
#define ML_CDENSEROWS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
class CDenseRows {
 public:
  // A block of rows x width zero elements, held once by the caller.
  static CDenseRows* create(int rows, int width) {
    void* mem = ::operator new(sizeof(CDenseRows), std::align_val_t(kAlign));
    auto* block = new (mem) CDenseRows(rows, width);
    block->m_pData = static_cast<T*>(::operator new(block->bytes(), std::align_val_t(kAlign)));
    for (size_t i = 0, n = static_cast<size_t>(rows) * width; i < n; ++i) block->m_pData[i] = T();
    return block;
  }
  CDenseRows(const CDenseRows&) = delete;
  CDenseRows& operator=(const CDenseRows&) = delete;

  void retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      ::operator delete(m_pData, std::align_val_t(kAlign));
      this->~CDenseRows();
      ::operator delete(this, std::align_val_t(kAlign));
    }
  }

  int rows() const { return m_iRows; }
  int width() const { return m_iWidth; }
  T* row(int r) const { return m_pData + static_cast<size_t>(r) * m_iWidth; }

  void changed() { m_changes.fetch_add(1, std::memory_order_acq_rel); }
  uint64_t changes() const { return m_changes.load(std::memory_order_acquire); }

 private:
  static constexpr size_t kAlign = 64;
  CDenseRows(int rows, int width) : m_iRows(rows), m_iWidth(width) {}
  ~CDenseRows() = default;
  size_t bytes() const {
    const size_t n = static_cast<size_t>(m_iRows) * m_iWidth * sizeof(T);
    return n == 0 ? kAlign : n;
  }

  std::atomic<int> m_refs{1};
  std::atomic<uint64_t> m_changes{0};
  int m_iRows;
  int m_iWidth;
  T* m_pData = nullptr;
};

#endif
