// SHA-256 and SHA-384: FIPS 180-4 example vectors, streaming against one-shot, and agreement
// with the system's sha256sum/sha384sum on files around the padding boundaries.
#include "base/sha2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace kelp {
namespace {

const std::string kMsg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMsg896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

struct Vector {
  std::string message;
  const char* sha256;
  const char* sha384;
};

TEST(Sha2, FipsExampleVectors) {
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {kMsg448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
      {kMsg896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(hex_lower(sha256(v.message)), v.sha256) << "length " << v.message.size();
    EXPECT_EQ(hex_lower(sha384(v.message)), v.sha384) << "length " << v.message.size();
  }
}

TEST(Sha2, StreamingInPiecesMatchesOneShot) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>((i * 131 + 7) & 0xFF);
  for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 128u, 129u, 999u}) {
    Sha256 h256;
    Sha384 h384;
    for (std::size_t i = 0; i < data.size(); i += piece) {
      h256.update(std::string_view(data).substr(i, piece));
      h384.update(std::string_view(data).substr(i, piece));
    }
    EXPECT_EQ(h256.finish(), sha256(data)) << "piece " << piece;
    EXPECT_EQ(h384.finish(), sha384(data)) << "piece " << piece;
  }
}

TEST(Sha2, FinishResetsTheHasher) {
  Sha384 h;
  h.update("abc");
  (void)h.finish();
  h.update("abc");
  EXPECT_EQ(h.finish(), sha384("abc"));
}

TEST(Sha2, HexLowerWritesTwoDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_lower(bytes, 4), "000fa0ff");
  EXPECT_EQ(hex_lower(bytes, 0), "");
}

// The first field of `tool FILE`'s output.
std::string run_sum_tool(const std::string& tool, const std::string& path) {
  std::string command = tool + " '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out.substr(0, out.find(' '));
}

TEST(Sha2, AgreesWithSystemToolsAroundBlockBoundaries) {
  KELP_POSIX_ONLY("the system's sha256sum and sha384sum, run through a shell");
  testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (std::size_t size : {0u, 55u, 56u, 63u, 64u, 111u, 112u, 127u, 128u, 3u * 1024 * 1024 + 17}) {
    std::string data(size, '\0');
    std::uint32_t x = 12345 + static_cast<std::uint32_t>(size);
    for (char& c : data) {
      x = x * 1103515245 + 12345;
      c = static_cast<char>(x >> 24);
    }
    const std::string path = dir.at("f" + std::to_string(size));
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(hex_lower(sha256(data)), run_sum_tool("sha256sum", path)) << "size " << size;
    EXPECT_EQ(hex_lower(sha384(data)), run_sum_tool("sha384sum", path)) << "size " << size;
    unlink(path.c_str());
  }
}

}  // namespace
}  // namespace kelp
