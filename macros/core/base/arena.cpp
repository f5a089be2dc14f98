// base/arena.cpp - per-thread text arena.
#include "base/arena.h"

#include <deque>

namespace kelp {
namespace arena_detail {
thread_local std::deque<std::string> arena;  // deque: growth never moves stored strings
}

std::string_view keep_text(std::string text) {
  arena_detail::arena.push_back(std::move(text));
  return arena_detail::arena.back();
}

void clear_text_arena() { arena_detail::arena.clear(); }

}  // namespace kelp
