// unicode/xid.h - Unicode identifier classes (XID_Start, XID_Continue) and Rust's identifier
// rules built on them. ASCII is answered inline; the rest from generated range tables.
#ifndef KELP_UNICODE_XID_H
#define KELP_UNICODE_XID_H

namespace kelp {

namespace xid_detail {
bool is_xid_start_above_ascii(char32_t c);     // xid_tables.cpp
bool is_xid_continue_above_ascii(char32_t c);  // xid_tables.cpp

inline constexpr bool ascii_alpha(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline constexpr bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
}  // namespace xid_detail

inline bool is_xid_start(char32_t c) {
  if (c < 0x80) return xid_detail::ascii_alpha(c);
  return xid_detail::is_xid_start_above_ascii(c);
}

inline bool is_xid_continue(char32_t c) {
  if (c < 0x80) return xid_detail::ascii_alpha(c) || xid_detail::ascii_digit(c) || c == '_';
  return xid_detail::is_xid_continue_above_ascii(c);
}

// First character of a Rust identifier: `_` or XID_Start.
inline bool is_ident_start(char32_t c) { return c == '_' || is_xid_start(c); }
// Later characters of a Rust identifier: XID_Continue.
inline bool is_ident_continue(char32_t c) { return is_xid_continue(c); }

}  // namespace kelp

#endif
