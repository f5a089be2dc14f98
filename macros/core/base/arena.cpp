// base/arena.cpp - per-thread text arena.
#include "base/arena.h"

#include <deque>

namespace kelp {
namespace {
thread_local std::deque<std::string> arena;  // deque: growth never moves stored strings
}

std::string_view keep_text(std::string text) {
  arena.push_back(std::move(text));
  return arena.back();
}

void clear_text_arena() { arena.clear(); }

}  // namespace kelp
