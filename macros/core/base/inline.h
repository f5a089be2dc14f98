// base/inline.h - KELP_INLINE: inlined even in an unoptimised build.
// The macro package compiles the core at -O0 for a fast cold build; the few helpers that run
// once per token or byte are marked with this so that they cost no call there.
#ifndef KELP_BASE_INLINE_H
#define KELP_BASE_INLINE_H

#if defined(__GNUC__) || defined(__clang__)
#define KELP_INLINE [[gnu::always_inline]] inline
#else
#define KELP_INLINE inline
#endif

#endif
