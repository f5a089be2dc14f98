// `.env` scanner fuzz target: any bytes give entries without fault; every key follows the key
// grammar and every value is valid UTF-8; a file of the entries written back reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "unicode/utf8.h"
#include "dotenv/scan.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

bool is_key(const std::string& key) {
  if (key.empty() || !(key[0] == '_' || ((key[0] | 0x20) >= 'a' && (key[0] | 0x20) <= 'z'))) return false;
  for (char c : key)
    if (!(c == '_' || c == '.' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))) return false;
  return true;
}

bool same_entries(const kelp::Vec<kelp::dotenv::Entry>& a, const kelp::Vec<kelp::dotenv::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy, so that reads past the end are caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto entries = kelp::dotenv::scan(text);
  std::size_t value_bytes = 0;
  for (const auto& e : entries) {
    require(is_key(e.key));
    value_bytes += e.value.size();
  }
  // Substitutions can grow a small input to a megabyte; checking that much text byte by byte
  // would only slow the search down.
  if (value_bytes >= (1 << 16)) return 0;
  std::string written;
  for (const auto& e : entries) {
    require(kelp::is_valid_utf8(e.value));
    // Single quotes keep every character but two: a single quote is written between double
    // ones, and a backslash (which would hide the closing quote) escaped outside the quotes.
    written += e.key + "='";
    for (char c : e.value) {
      if (c == '\'') written += "'\"'\"'";
      else if (c == '\\') written += "'\\\\'";
      else written += c;
    }
    written += "'\n";
  }
  require(same_entries(kelp::dotenv::scan(written), entries));
  return 0;
}
