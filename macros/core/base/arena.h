// base/arena.h - storage for texts that generated tokens point at.
// Texts live until the current macro call ends (the C ABI entry clears the arena).
#ifndef KELP_BASE_ARENA_H
#define KELP_BASE_ARENA_H

#include <string>
#include <string_view>

namespace kelp {

// Keeps a copy of `text` in the arena of the calling thread and returns a view of it.
std::string_view keep_text(std::string text);

// Frees every text of the calling thread's arena; views into it dangle afterwards.
void clear_text_arena();

}  // namespace kelp

#endif
