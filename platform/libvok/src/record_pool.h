// Fixed-size records of the core (units, fields, pins) from shared blocks:
// one allocation per record costs the allocator's header and rounding on
// top of each record, which at tens of thousands of icons is a tenth of
// the memory. Records come zeroed; a freed record waits on a free list for
// the next one of its size. Blocks are never returned.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VOK_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOK_POOL_ASAN 1
#endif
#endif
#ifdef VOK_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vok {

// Size: the record size (a multiple of 8, at least 8).
template <size_t Size>
class RecordPool {
  static_assert(Size >= sizeof(void *) && Size % 8 == 0, "records hold a link and keep 8-byte alignment");

 public:
  static constexpr size_t kPerBlock = 32768 / Size;

  void *take() {
    void *p;
    {
      std::lock_guard<std::mutex> lk(m_);
      if (free_) {
        p = free_;
        unpoison(p);
        std::memcpy(&free_, p, sizeof free_);
      } else {
        if (used_ == kPerBlock || !block_) new_block();
        p = block_ + Size * used_++;
      }
    }
    std::memset(p, 0, Size);
    return p;
  }

  void give(void *p) {
    if (!p) return;
    std::lock_guard<std::mutex> lk(m_);
    std::memcpy(p, &free_, sizeof free_);
    free_ = p;
    poison(p);
  }

  // Records handed out and not given back (tests).
  size_t live() {
    std::lock_guard<std::mutex> lk(m_);
    size_t n = blocks_ ? (blocks_ - 1) * kPerBlock + used_ : 0;
    for (void *p = free_; p;) {
      --n;
      unpoison(p);
      void *next;
      std::memcpy(&next, p, sizeof next);
      poison(p);
      p = next;
    }
    return n;
  }

 private:
  void new_block() {
    block_ = static_cast<char *>(std::malloc(Size * kPerBlock));
    if (!block_) {
      std::fputs("vok: out of memory\n", stderr);
      std::abort();
    }
    used_ = 0;
    ++blocks_;
    all_.push_back(block_);  // keeps every block reachable for leak checkers
  }
  // Under AddressSanitizer a record on the free list may not be touched.
  static void poison(void *p) {
#ifdef VOK_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, Size);
#else
    (void)p;
#endif
  }
  static void unpoison(void *p) {
#ifdef VOK_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, Size);
#else
    (void)p;
#endif
  }

  std::mutex m_;
  void *free_ = nullptr;
  char *block_ = nullptr;
  size_t used_ = 0;
  size_t blocks_ = 0;
  std::vector<char *> all_;
};

// The pool of a record type; usable from static constructors, never destroyed.
template <typename T>
RecordPool<(sizeof(T) + 7) / 8 * 8> &pool_of() {
  static auto *p = new RecordPool<(sizeof(T) + 7) / 8 * 8>;
  return *p;
}

template <typename T>
T *take_record() {
  return static_cast<T *>(pool_of<T>().take());
}

template <typename T>
void give_record(T *p) {
  pool_of<T>().give(p);
}

}  // namespace vok
