// url/url.cpp - the basic URL parser's state machine, and serialisation into one Url text.
#include "url/url.h"

#include <cstddef>
#include <limits>

#include "base/utf8.h"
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

std::optional<std::string_view> Url::query() const {
  if (query_start_ == kAbsent) return std::nullopt;
  return part(query_start_ + 1, fragment_start_ != kAbsent ? fragment_start_ : size());
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == kAbsent) return std::nullopt;
  return part(fragment_start_ + 1, size());
}

namespace detail_parser {

constexpr int kNoPort = -1;

// The default port of a special scheme other than file, else kNoPort.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return kNoPort;
}

bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme) != kNoPort; }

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

  Record() = default;
  explicit Record(const Url& url)
      : scheme(url.scheme()),
        username(url.username()),
        password(url.password()),
        has_host(url.has_host()),
        host(url.hostname()),
        port(url.port_number() ? *url.port_number() : kNoPort),
        opaque_path(url.has_opaque_path()),
        path(url.pathname()),
        has_query(url.query().has_value()),
        query(url.query().value_or(std::string_view())),
        has_fragment(url.fragment().has_value()),
        fragment(url.fragment().value_or(std::string_view())) {}

  bool path_empty() const { return path.empty(); }
  // The first segment (the path must not be empty).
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

Result<Url, ParseError> Record::serialize() const {
  std::size_t total = scheme.size() + 1 + username.size() + password.size() + host.size() + path.size() +
                      query.size() + fragment.size() + 16;
  if (total > std::numeric_limits<std::uint32_t>::max() - 1) return ParseError::Overflow;
  Url url;
  std::string& out = url.href_;
  out.reserve(total);
  auto here = [&] { return static_cast<std::uint32_t>(out.size()); };
  out += scheme;
  url.scheme_end_ = here();
  out += ':';
  url.has_host_ = has_host;
  url.opaque_path_ = opaque_path;
  if (has_host) {
    out += "//";
    url.username_start_ = here();
    out += username;
    url.username_end_ = url.password_start_ = url.password_end_ = here();
    if (!password.empty()) {
      out += ':';
      url.password_start_ = here();
      out += password;
      url.password_end_ = here();
    }
    if (!username.empty() || !password.empty()) out += '@';
    url.host_start_ = here();
    out += host;
    url.host_end_ = url.port_end_ = here();
    if (port != kNoPort) {
      out += ':';
      std::string digits = std::to_string(port);
      out += digits;
      url.port_end_ = here();
      url.port_value_ = static_cast<std::uint16_t>(port);
    }
  } else {
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = url.host_start_ =
        url.host_end_ = url.port_end_ = here();
    // Keeps a path that starts with an empty segment from reading as an authority.
    if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') out += "/.";
  }
  url.path_start_ = here();
  out += path;
  if (has_query) {
    url.query_start_ = here();
    out += '?';
    out += query;
  }
  if (has_fragment) {
    url.fragment_start_ = here();
    out += '#';
    out += fragment;
  }
  if (out.size() >= Url::kAbsent) return ParseError::Overflow;
  return url;
}

enum class State : std::uint8_t {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
  SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
  PathStart, Path, OpaquePath, Query, Fragment,
};

// The input with leading and trailing C0 controls and spaces, and every tab and newline,
// removed; invalid UTF-8 replaced by U+FFFD.
std::string clean_input(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out += c;
  }
  for (char c : out)
    if (static_cast<unsigned char>(c) >= 0x80) return is_valid_utf8(out) ? out : utf8_lossy(out);
  return out;
}

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}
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
    url_.username = base_record_.username;
    url_.password = base_record_.password;
    url_.has_host = base_record_.has_host;
    url_.host = base_record_.host;
    url_.port = base_record_.port;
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
  Result<Unit, ParseError> step(int c);
  void end_path_segment(int c);

  std::string_view in_;
  const Url* base_;
  Record base_record_;
  Record url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;
};

Result<Url, ParseError> Parser::run() {
  if (base_ != nullptr) base_record_ = Record(*base_);
  for (;;) {
    auto status = step(at(p_));
    if (!status.ok()) return status.error();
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

Result<Unit, ParseError> Parser::step(int c) {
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
        } else if (special_ && base_ != nullptr && base_record_.scheme == url_.scheme) {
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
      if (base_ == nullptr) return ParseError::RelativeUrlWithoutBase;
      if (base_record_.opaque_path && c != '#') return ParseError::RelativeUrlWithCannotBeABaseBase;
      if (base_record_.opaque_path) {
        set_scheme(base_record_.scheme);
        url_.opaque_path = true;
        url_.path = base_record_.path;
        url_.has_query = base_record_.has_query;
        url_.query = base_record_.query;
        start_fragment();
      } else if (base_record_.scheme != "file") {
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
      set_scheme(base_record_.scheme);
      if (c == '/' || (special_ && c == '\\')) {
        state_ = State::RelativeSlash;
      } else {
        copy_authority_from_base();
        url_.path = base_record_.path;
        url_.has_query = base_record_.has_query;
        url_.query = base_record_.query;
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
        for (char b : buffer_) {
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_percent_encoded(password_token_seen_ ? url_.password : url_.username, static_cast<unsigned char>(b),
                                 EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return ParseError::EmptyHost;
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::Host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return ParseError::EmptyHost;
        auto host = parse_host(buffer_, !special_);
        if (!host.ok()) return host.error();
        url_.has_host = true;
        url_.host = std::move(host).value();
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
        --p_;
        if (special_ && buffer_.empty()) return ParseError::EmptyHost;
        auto host = parse_host(buffer_, !special_);
        if (!host.ok()) return host.error();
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
            if (value > 65535) return ParseError::InvalidPort;
          }
          url_.port = value == default_port(url_.scheme) ? kNoPort : static_cast<int>(value);
          buffer_.clear();
        }
        state_ = State::PathStart;
        --p_;
      } else {
        return ParseError::InvalidPort;
      }
      break;

    case State::File:
      set_scheme("file");
      url_.has_host = true;
      url_.host.clear();
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ != nullptr && base_record_.scheme == "file") {
        url_.has_host = base_record_.has_host;
        url_.host = base_record_.host;
        url_.path = base_record_.path;
        url_.has_query = base_record_.has_query;
        url_.query = base_record_.query;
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
        if (base_ != nullptr && base_record_.scheme == "file") {
          url_.has_host = base_record_.has_host;
          url_.host = base_record_.host;
          if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_record_.path.empty() &&
              is_normalized_windows_drive_letter(base_record_.first_segment()))
            url_.push_segment(base_record_.first_segment());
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
          if (!host.ok()) return host.error();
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
      if (c == '#' || c == kEof) {
        append_percent_encoded(url_.query, buffer_, special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
        buffer_.clear();
        if (c == '#') start_fragment();
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::Fragment:
      if (c != kEof) append_percent_encoded(url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
      break;
  }
  return Unit{};
}

}  // namespace detail_parser

Result<Url, ParseError> parse(std::string_view input, const Url* base) {
  if (input.size() >= std::numeric_limits<std::uint32_t>::max()) return ParseError::Overflow;
  const std::string cleaned = detail_parser::clean_input(input);
  return detail_parser::Parser(cleaned, base).run();
}

}  // namespace kelp::url
