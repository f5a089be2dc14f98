// base/arena.cpp - per-thread text arena: texts copied into blocks that are freed together.
#include "base/arena.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/vec.h"

namespace kelp {
namespace arena_detail {

constexpr std::size_t kBlockBytes = 4096;  // shared by short texts; a longer one gets its own

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  // `size` bytes that stay put until clear().
  char* allocate(std::size_t size) {
    if (size <= left_) {
      char* p = next_;
      next_ += size;
      left_ -= size;
      return p;
    }
    blocks_.reserve(blocks_.size() + 1);  // before the block, so that nothing leaks if it throws
    std::size_t bytes = size > kBlockBytes ? size : kBlockBytes;
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    blocks_.push_back(block);
    if (size > kBlockBytes) return block;  // its own block: the shared one stays current
    next_ = block + size;
    left_ = bytes - size;
    return block;
  }
  void clear() {
    for (char* block : blocks_) std::free(block);
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
  }

 private:
  Vec<char*> blocks_;
  char* next_ = nullptr;  // free space of the current shared block
  std::size_t left_ = 0;
};

thread_local Arena arena;

}  // namespace arena_detail

std::string_view keep_text(std::string text) {
  const std::size_t size = text.size();
  if (size == 0) return std::string_view("", 0);
  char* stored = arena_detail::arena.allocate(size);
  std::memcpy(stored, text.data(), size);
  return std::string_view(stored, size);
}

void clear_text_arena() { arena_detail::arena.clear(); }

}  // namespace kelp
