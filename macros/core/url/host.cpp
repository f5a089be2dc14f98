// url/host.cpp - host parsing and serialisation.
#include "url/host.h"

#include <cstdint>

#include "base/inline.h"
#include "unicode/utf8.h"
#include "url/idna.h"
#include "url/percent_encode.h"

namespace kelp::url {

namespace detail_host {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Code points that no host may hold.
KELP_INLINE bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Code points that no domain may hold: the forbidden host code points, C0 controls, % and DEL.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, octal with a leading 0, hex with 0x; saturates far above 2^32.
bool parse_ipv4_number(std::string_view part, std::uint64_t& value) {
  if (part.empty()) return false;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return false;
    if (value < (std::uint64_t{1} << 40)) value = value * radix + static_cast<unsigned>(digit);
  }
  return true;
}

// Whether the last label (ignoring one trailing dot) is a number, so the host must be IPv4.
bool ends_in_a_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') {
    if (host.size() == 1) return false;
    host.remove_suffix(1);
  }
  std::size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  std::uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

void append_decimal(std::string& out, std::uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

Result<std::string, ParseError> parse_ipv4(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4 || !parse_ipv4_number(part, numbers[count])) return ParseError::InvalidIpv4Address;
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return ParseError::InvalidIpv4Address;
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return ParseError::InvalidIpv4Address;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(out, static_cast<std::uint32_t>((address >> shift) & 0xFF));
    if (shift != 0) out += '.';
  }
  return out;
}

// The eight pieces of an IPv6 address (the text between the brackets), or false.
bool parse_ipv6_pieces(std::string_view in, std::uint16_t (&address)[8]) {
  for (auto& piece : address) piece = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
  std::size_t p = 0;
  int piece_index = 0;
  int compress = -1;
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return false;
    if (at(p) == ':') {
      if (compress != -1) return false;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < n && hex_value(in[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return false;
        }
        if (p >= n || !is_ascii_digit(in[p])) return false;
        while (p < n && is_ascii_digit(in[p])) {
          int number = in[p] - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return false;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return false;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::uint16_t t = address[piece_index];
      address[piece_index] = address[compress + swaps - 1];
      address[compress + swaps - 1] = t;
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return false;
  }
  return true;
}

// "[...]" with the first longest run of two or more zero pieces compressed to "::".
std::string serialize_ipv6(const std::uint16_t (&address)[8]) {
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (address[i] >> shift) & 15;
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

Result<std::string, ParseError> parse_opaque_host(std::string_view input) {
  for (char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return ParseError::InvalidDomainCharacter;
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return out;
}

}  // namespace detail_host

Result<std::string, ParseError> parse_host(std::string_view input, bool opaque) {
  using namespace detail_host;
  if (!input.empty() && input[0] == '[') {
    std::uint16_t address[8];
    if (input.back() != ']' || input.size() < 2 || !parse_ipv6_pieces(input.substr(1, input.size() - 2), address))
      return ParseError::InvalidIpv6Address;
    return serialize_ipv6(address);
  }
  if (opaque) return parse_opaque_host(input);
  bool plain = true;  // no percent sign and no byte outside ASCII: nothing to decode
  for (char c : input) plain = plain && c != '%' && static_cast<unsigned char>(c) < 0x80;
  auto ascii = plain ? idna::domain_to_ascii(input, false) : idna::domain_to_ascii(utf8_lossy(percent_decode(input)), false);
  if (!ascii.ok() || ascii->empty()) return ParseError::IdnaError;
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return ParseError::InvalidDomainCharacter;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return std::move(ascii).value();
}

}  // namespace kelp::url
