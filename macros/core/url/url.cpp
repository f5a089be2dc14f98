// url/url.cpp - the basic URL parser's state machine, and serialisation into one Url text.
#include "url/url.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "unicode/utf8.h"
#include "url/host.h"
#include "url/percent_encode.h"

namespace kelp::url {

std::string_view message(ParseError error) {
  switch (error) {
    case ParseError::RelativeUrlWithoutBase: return "relative URL without a base";
    case ParseError::EmptyHost: return "empty host";
    case ParseError::IdnaError: return "invalid international domain name";
    case ParseError::InvalidDomainCharacter: return "invalid domain character";
    case ParseError::InvalidPort: return "invalid port number";
    case ParseError::InvalidIpv4Address: return "invalid IPv4 address";
    case ParseError::InvalidIpv6Address: return "invalid IPv6 address";
    case ParseError::RelativeUrlWithCannotBeABaseBase: return "relative URL with a cannot-be-a-base base";
    case ParseError::Overflow: return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

std::string_view Url::search() const {
  if (query_start_ == kAbsent) return {};
  std::uint32_t end = fragment_start_ != kAbsent ? fragment_start_ : size();
  return end - query_start_ <= 1 ? std::string_view() : part(query_start_, end);
}

std::string_view Url::hash() const {
  if (fragment_start_ == kAbsent || size() - fragment_start_ <= 1) return {};
  return part(fragment_start_, size());
}

Optional<std::string_view> Url::query() const {
  if (query_start_ == kAbsent) return std::nullopt;
  return part(query_start_ + 1, fragment_start_ != kAbsent ? fragment_start_ : size());
}

Optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == kAbsent) return std::nullopt;
  return part(fragment_start_ + 1, size());
}

namespace detail_parser {

constexpr int kNoPort = -1;

// The default port of a special scheme other than file, else kNoPort.
int default_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2: return scheme == "ws" ? 80 : kNoPort;
    case 3: return scheme == "wss" ? 443 : scheme == "ftp" ? 21 : kNoPort;
    case 4: return scheme == "http" ? 80 : kNoPort;
    case 5: return scheme == "https" ? 443 : kNoPort;
    default: return kNoPort;
  }
}

bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme) != kNoPort || (scheme.size() == 4 && scheme == "file");
}

}  // namespace detail_parser

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    auto inner = parse(pathname());
    if (inner.ok() && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (detail_parser::default_port(s) == detail_parser::kNoPort) return "null";
  std::string out(s);
  out += "://";
  out += host();
  return out;
}

namespace detail_parser {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != lower[i]) return false;
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// A URL being built. A list path is kept serialised: each segment preceded by '/'.
struct Record {
  std::string scheme;
  std::string username, password;
  bool has_host = false;
  std::string host;
  int port = kNoPort;
  bool opaque_path = false;
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  bool path_empty() const { return path.empty(); }
  // The first segment of a list path (which must not be empty).
  std::string_view first_segment() const {
    std::size_t end = path.find('/', 1);
    return std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  void push_segment(std::string_view segment) {
    path += '/';
    path += segment;
  }
  // Removes the last segment, except the drive letter that is a file path's only segment.
  void shorten_path() {
    if (path.empty()) return;
    const std::size_t last = path.rfind('/');
    if (scheme == "file" && last == 0 && is_normalized_windows_drive_letter(first_segment())) return;
    path.resize(last);
  }

  Result<Url, ParseError> serialize() const;
};

// The parts of a base URL that a relative reference takes, as views into the base's text.
struct BaseView {
  std::string_view scheme, username, password, host, path, query;
  bool has_host, opaque_path, has_query;
  int port;

  explicit BaseView(const Url& url)
      : scheme(url.scheme()),
        username(url.username()),
        password(url.password()),
        host(url.hostname()),
        path(url.pathname()),
        query(url.query() ? *url.query() : std::string_view()),
        has_host(url.has_host()),
        opaque_path(url.has_opaque_path()),
        has_query(url.query().has_value()),
        port(url.port_number() ? *url.port_number() : kNoPort) {}

  // The first segment of a list path (which must not be empty).
  std::string_view first_segment() const {
    std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  }
};

// Writes bytes into a buffer sized up front.
struct TextWriter {
  char* begin;
  char* at;
  void put(std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void put(char c) { *at++ = c; }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(at - begin); }
};

Result<Url, ParseError> Record::serialize() const {
  char port_digits[5];
  std::size_t port_length = 0;
  if (has_host && port != kNoPort) {
    for (int rest = port; port_length == 0 || rest != 0; rest /= 10)
      port_digits[port_length++] = static_cast<char>('0' + rest % 10);
  }
  const bool needs_dot_prefix = !has_host && !opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/';
  std::size_t total = scheme.size() + 1 + path.size();
  if (has_host) {
    total += 2 + username.size() + host.size();
    if (!password.empty()) total += 1 + password.size();
    if (!username.empty() || !password.empty()) total += 1;
    if (port_length != 0) total += 1 + port_length;
  }
  if (needs_dot_prefix) total += 2;
  if (has_query) total += 1 + query.size();
  if (has_fragment) total += 1 + fragment.size();
  if (total >= Url::kAbsent) return ParseError::Overflow;

  Url url;
  url.href_.resize(total);
  TextWriter out{url.href_.data(), url.href_.data()};
  out.put(scheme);
  url.scheme_end_ = out.offset();
  out.put(':');
  url.has_host_ = has_host;
  url.opaque_path_ = opaque_path;
  if (has_host) {
    out.put("//");
    url.username_start_ = out.offset();
    out.put(username);
    url.username_end_ = url.password_start_ = url.password_end_ = out.offset();
    if (!password.empty()) {
      out.put(':');
      url.password_start_ = out.offset();
      out.put(password);
      url.password_end_ = out.offset();
    }
    if (!username.empty() || !password.empty()) out.put('@');
    url.host_start_ = out.offset();
    out.put(host);
    url.host_end_ = url.port_end_ = out.offset();
    if (port_length != 0) {
      out.put(':');
      while (port_length > 0) out.put(port_digits[--port_length]);
      url.port_end_ = out.offset();
      url.port_value_ = static_cast<std::uint16_t>(port);
    }
  } else {
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = url.host_start_ =
        url.host_end_ = url.port_end_ = out.offset();
    // Keeps a path that starts with an empty segment from reading as an authority.
    if (needs_dot_prefix) out.put("/.");
  }
  url.path_start_ = out.offset();
  out.put(path);
  if (has_query) {
    url.query_start_ = out.offset();
    out.put('?');
    out.put(query);
  }
  if (has_fragment) {
    url.fragment_start_ = out.offset();
    out.put('#');
    out.put(fragment);
  }
  return url;
}

// Byte classes for consuming runs of ordinary bytes in one step: each bit names the bytes that
// end a run in one state.
enum ByteClass : std::uint16_t {
  kSchemeChar = 1,             // ASCII alphanumeric, + - .
  kAuthorityStop = 2,          // @ / ? # backslash
  kHostStop = 4,               // : / ? # backslash [ ]
  kPathStop = 8,               // / backslash and the path percent-encode set
  kOpaquePathStop = 16,        // ? # and the C0 control percent-encode set
  kQueryStop = 32,             // the query percent-encode set (which holds #)
  kSpecialQueryStop = 64,      // the special-query percent-encode set
  kFragmentStop = 128,         // the fragment percent-encode set
  kDigit = 256,
};

struct ByteClassTable {
  std::uint16_t classes[256] = {};
  constexpr ByteClassTable() {
    for (int c = 0; c < 256; ++c) {
      std::uint16_t bits = 0;
      const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool digit = c >= '0' && c <= '9';
      if (alpha || digit || c == '+' || c == '-' || c == '.') bits |= kSchemeChar;
      if (digit) bits |= kDigit;
      if (c == '@' || c == '/' || c == '?' || c == '#' || c == '\\') bits |= kAuthorityStop;
      if (c == ':' || c == '/' || c == '?' || c == '#' || c == '\\' || c == '[' || c == ']') bits |= kHostStop;
      const bool control = c < 0x20 || c >= 0x7F;
      const bool query = control || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
      if (query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}' || c == '/' || c == '\\') bits |= kPathStop;
      if (control || c == '?' || c == '#') bits |= kOpaquePathStop;
      if (query) bits |= kQueryStop;
      if (query || c == '\'') bits |= kSpecialQueryStop;
      if (control || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`') bits |= kFragmentStop;
      classes[c] = bits;
    }
  }
};

constexpr ByteClassTable kByteClasses;

enum class State : std::uint8_t {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
  SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
  PathStart, Path, OpaquePath, Query, Fragment,
};

// The input with leading and trailing C0 controls and spaces, and every tab and newline,
// removed; invalid UTF-8 replaced by U+FFFD.
// Whether clean_input would change the input (the common ASCII URL needs nothing).
bool needs_cleaning(std::string_view input) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data());
  const unsigned char* end = p + input.size();
  if (p == end) return false;
  if (*p <= 0x20 || end[-1] <= 0x20) return true;
  for (; p < end; ++p)
    if (*p == '\t' || *p == '\n' || *p == '\r' || *p >= 0x80) return true;
  return false;
}

std::string clean_input(std::string_view input) {
  const char* begin = input.data();
  const char* end = begin + input.size();
  while (begin < end && static_cast<unsigned char>(*begin) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(end[-1]) <= 0x20) --end;
  std::string out;
  out.reserve(static_cast<std::size_t>(end - begin));
  bool ascii = true;
  for (const char* p = begin; p < end;) {
    const char* run = p;
    while (p < end && *p != '\t' && *p != '\n' && *p != '\r') {
      ascii = ascii && static_cast<unsigned char>(*p) < 0x80;
      ++p;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    if (p < end) ++p;
  }
  if (!ascii && !is_valid_utf8(out)) return utf8_lossy(out);
  return out;
}

class Parser {
 public:
  Parser(std::string_view input, const BaseView* base) : in_(input), base_(base) {}
  Result<Url, ParseError> run();

 private:
  static constexpr int kEof = -1;
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::string_view remaining() const {
    return static_cast<std::size_t>(p_ + 1) < in_.size() ? in_.substr(p_ + 1) : std::string_view();
  }
  std::string_view rest_from_pointer() const {
    return static_cast<std::size_t>(p_) < in_.size() ? in_.substr(p_) : std::string_view();
  }
  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.has_host = base_->has_host;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  void start_query() {
    url_.has_query = true;
    state_ = State::Query;
  }
  void start_fragment() {
    url_.has_fragment = true;
    state_ = State::Fragment;
  }
  bool step(int c);
  void consume_run();
  // The length of the run at the pointer of bytes whose class has any bit of `mask` set
  // (`inside`), or none (!`inside`).
  std::size_t run_length(std::uint16_t mask, bool inside) const {
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(in_.data()) + p_;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(in_.data()) + in_.size();
    const unsigned char* q = begin;
    while (q < end && ((kByteClasses.classes[*q] & mask) != 0) == inside) ++q;
    return static_cast<std::size_t>(q - begin);
  }
  // Appends the run at the pointer to `out` and moves past it: bytes outside the classes of
  // `stop`, or (`inside`) bytes in them.
  void take_run(std::string& out, std::uint16_t mask, bool inside = false) {
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) return;
    const std::size_t n = run_length(mask, inside);
    out.append(in_.data() + p_, n);
    p_ += static_cast<std::ptrdiff_t>(n);
  }
  bool fail(ParseError error) {
    error_ = error;
    return false;
  }
  void end_path_segment(int c);

  std::string_view in_;
  const BaseView* base_;
  Record url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;
  ParseError error_ = ParseError::RelativeUrlWithoutBase;
};

Result<Url, ParseError> Parser::run() {
  for (;;) {
    consume_run();
    if (!step(at(p_))) return error_;
    if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
    ++p_;
  }
  return url_.serialize();
}

void Parser::end_path_segment(int c) {
  const bool slash = c == '/' || (special_ && c == '\\');
  if (is_double_dot(buffer_)) {
    url_.shorten_path();
    if (!slash) url_.push_segment("");
  } else if (is_single_dot(buffer_)) {
    if (!slash) url_.push_segment("");
  } else {
    if (url_.scheme == "file" && url_.path_empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    url_.push_segment(buffer_);
  }
  buffer_.clear();
}

// Swallows the ordinary bytes at the pointer that the current state would take one by one.
void Parser::consume_run() {
  switch (state_) {
    case State::Scheme: {
      const std::size_t from = buffer_.size();
      take_run(buffer_, kSchemeChar, true);
      for (std::size_t i = from; i < buffer_.size(); ++i) buffer_[i] = ascii_lower(buffer_[i]);
      break;
    }
    case State::Authority: take_run(buffer_, kAuthorityStop); break;
    case State::Host: take_run(buffer_, kHostStop); break;
    case State::Port: take_run(buffer_, kDigit, true); break;
    case State::FileHost: take_run(buffer_, kAuthorityStop); break;
    case State::Path: take_run(buffer_, kPathStop); break;
    case State::OpaquePath: take_run(url_.path, kOpaquePathStop); break;
    case State::Query: take_run(url_.query, special_ ? kSpecialQueryStop : kQueryStop); break;
    case State::Fragment: take_run(url_.fragment, kFragmentStop); break;
    default: break;
  }
}

bool Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        --p_;
      }
      break;

    case State::Scheme:
      if (c != kEof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' ||
                        c == '-' || c == '.')) {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::File;
        } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special_) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (at(p_ + 1) == '/') {
          state_ = State::PathOrAuthority;
          ++p_;
        } else {
          url_.opaque_path = true;
          state_ = State::OpaquePath;
        }
      } else {
        buffer_.clear();
        state_ = State::NoScheme;
        p_ = -1;
      }
      break;

    case State::NoScheme:
      if (base_ == nullptr) return fail(ParseError::RelativeUrlWithoutBase);
      if (base_->opaque_path && c != '#') return fail(ParseError::RelativeUrlWithCannotBeABaseBase);
      if (base_->opaque_path) {
        set_scheme(std::string(base_->scheme));
        url_.opaque_path = true;
        url_.path = base_->path;
        url_.has_query = base_->has_query;
        url_.query = base_->query;
        start_fragment();
      } else if (base_->scheme != "file") {
        state_ = State::Relative;
        --p_;
      } else {
        state_ = State::File;
        --p_;
      }
      break;

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::Relative;
        --p_;
      }
      break;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --p_;
      }
      break;

    case State::Relative:
      set_scheme(std::string(base_->scheme));
      if (c == '/' || (special_ && c == '\\')) {
        state_ = State::RelativeSlash;
      } else {
        copy_authority_from_base();
        url_.path = base_->path;
        url_.has_query = base_->has_query;
        url_.query = base_->query;
        if (c == '?') {
          url_.query.clear();
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          url_.has_query = false;
          url_.query.clear();
          url_.shorten_path();
          state_ = State::Path;
          --p_;
        }
      }
      break;

    case State::RelativeSlash:
      if (special_ && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        copy_authority_from_base();
        state_ = State::Path;
        --p_;
      }
      break;

    case State::SpecialAuthoritySlashes:
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        --p_;
      }
      break;

    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --p_;
      }
      break;

    case State::Authority:
      if (c == '@') {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        {
          std::string_view userinfo = buffer_;
          if (!password_token_seen_) {
            const std::size_t colon = userinfo.find(':');
            append_percent_encoded(url_.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen_ = true;
              userinfo.remove_prefix(colon + 1);
            } else {
              userinfo = {};
            }
          }
          append_percent_encoded(url_.password, userinfo, EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return fail(ParseError::EmptyHost);
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::Host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return fail(ParseError::EmptyHost);
        auto host = parse_host(buffer_, !special_);
        if (!host.ok()) return fail(host.error());
        url_.has_host = true;
        url_.host = std::move(host).value();
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        --p_;
        if (special_ && buffer_.empty()) return fail(ParseError::EmptyHost);
        auto host = parse_host(buffer_, !special_);
        if (!host.ok()) return fail(host.error());
        url_.has_host = true;
        url_.host = std::move(host).value();
        buffer_.clear();
        state_ = State::PathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::Port:
      if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        if (!buffer_.empty()) {
          long value = 0;
          for (char d : buffer_) {
            value = value * 10 + (d - '0');
            if (value > 65535) return fail(ParseError::InvalidPort);
          }
          url_.port = value == default_port(url_.scheme) ? kNoPort : static_cast<int>(value);
          buffer_.clear();
        }
        state_ = State::PathStart;
        --p_;
      } else {
        return fail(ParseError::InvalidPort);
      }
      break;

    case State::File:
      set_scheme("file");
      url_.has_host = true;
      url_.host.clear();
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ != nullptr && base_->scheme == "file") {
        url_.has_host = base_->has_host;
        url_.host = base_->host;
        url_.path = base_->path;
        url_.has_query = base_->has_query;
        url_.query = base_->query;
        if (c == '?') {
          url_.query.clear();
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          url_.has_query = false;
          url_.query.clear();
          if (!starts_with_windows_drive_letter(rest_from_pointer())) url_.shorten_path();
          else url_.path.clear();
          state_ = State::Path;
          --p_;
        }
      } else {
        state_ = State::Path;
        --p_;
      }
      break;

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_ != nullptr && base_->scheme == "file") {
          url_.has_host = base_->has_host;
          url_.host = base_->host;
          if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
              is_normalized_windows_drive_letter(base_->first_segment()))
            url_.push_segment(base_->first_segment());
        }
        state_ = State::Path;
        --p_;
      }
      break;

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --p_;
        if (is_windows_drive_letter(buffer_)) {
          state_ = State::Path;
        } else if (buffer_.empty()) {
          url_.has_host = true;
          url_.host.clear();
          state_ = State::PathStart;
        } else {
          auto host = parse_host(buffer_, false);
          if (!host.ok()) return fail(host.error());
          url_.has_host = true;
          url_.host = *host == "localhost" ? std::string() : std::move(host).value();
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::PathStart:
      if (special_) {
        state_ = State::Path;
        if (c != '/' && c != '\\') --p_;
      } else if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') --p_;
      }
      break;

    case State::Path:
      if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
        end_path_segment(c);
        if (c == '?') start_query();
        else if (c == '#') start_fragment();
      } else {
        append_percent_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
      }
      break;

    case State::OpaquePath:
      if (c == '?' || c == '#') {
        // Spaces before a query or fragment would not survive serialisation and reparsing.
        while (!url_.path.empty() && url_.path.back() == ' ') url_.path.pop_back();
        if (c == '?') start_query();
        else start_fragment();
      } else if (c != kEof) {
        append_percent_encoded(url_.path, static_cast<unsigned char>(c), EncodeSet::C0Control);
      }
      break;

    case State::Query:
      // With UTF-8 output, encoding byte by byte is the same as encoding the whole query.
      if (c == '#') start_fragment();
      else if (c != kEof)
        append_percent_encoded(url_.query, static_cast<unsigned char>(c),
                               special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
      break;

    case State::Fragment:
      if (c != kEof) append_percent_encoded(url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
      break;
  }
  return true;
}

}  // namespace detail_parser

Result<Url, ParseError> parse(std::string_view input, const Url* base) {
  if (input.size() >= std::numeric_limits<std::uint32_t>::max()) return ParseError::Overflow;
  Optional<detail_parser::BaseView> base_view;
  if (base != nullptr) base_view.emplace(detail_parser::BaseView(*base));
  const detail_parser::BaseView* base_ptr = base_view ? &*base_view : nullptr;
  if (!detail_parser::needs_cleaning(input)) return detail_parser::Parser(input, base_ptr).run();
  const std::string cleaned = detail_parser::clean_input(input);
  return detail_parser::Parser(cleaned, base_ptr).run();
}

}  // namespace kelp::url
