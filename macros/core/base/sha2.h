// base/sha2.h - SHA-256 and SHA-384 digests (FIPS 180-4) and lowercase hex encoding.
// Streaming hashers plus one-shot helpers; no allocation while hashing.
#ifndef KELP_BASE_SHA2_H
#define KELP_BASE_SHA2_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelp {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha384Digest = std::array<std::uint8_t, 48>;

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // The digest of everything passed to update; the hasher is reset afterwards.
  Sha256Digest finish();

 private:
  void compress(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

class Sha384 {
 public:
  Sha384();
  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // The digest of everything passed to update; the hasher is reset afterwards.
  Sha384Digest finish();

 private:
  void compress(const std::uint8_t* block);
  std::array<std::uint64_t, 8> state_;
  std::array<std::uint8_t, 128> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

Sha256Digest sha256(std::string_view data);
Sha384Digest sha384(std::string_view data);

// Two lowercase hexadecimal digits per byte.
std::string hex_lower(const std::uint8_t* bytes, std::size_t size);
template <std::size_t N>
std::string hex_lower(const std::array<std::uint8_t, N>& bytes) {
  return hex_lower(bytes.data(), N);
}

}  // namespace kelp

#endif
