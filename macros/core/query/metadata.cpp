// query/metadata.cpp - build settings from the environment, the .env file and `cargo metadata`.
#include "query/metadata.h"

#include "dotenv/dotenv.h"
#include "json/documents.h"
#include "unicode/debug_str.h"
#include "sys/env.h"
#include "sys/process.h"
#include "base/result.h"

namespace kelp::query {
namespace metadata_detail {

// Far above the answer of any real workspace (about 20 KiB a package); a `cargo` printing more
// is stopped rather than held in memory.
constexpr std::size_t kMaxMetadataOutput = std::size_t{256} << 20;
// Standard error is never part of the answer: of any amount, only the last bytes that a message
// could show are kept, and it does not count against the limit above.
constexpr std::size_t kMetadataStderrTail = std::size_t{64} << 10;

}  // namespace metadata_detail

bool is_offline_value(std::string_view text) {
  if (text == "1") return true;
  // Also keeps the loop below within `text`, which it indexes up to 3. A padded value such as
  // `true ` has five characters and is refused.
  if (text.size() != 4) return false;
  static constexpr char kTrue[] = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    // Folds ASCII capitals only, independent of the locale: `TrUe` matches, while `yes` has
    // already failed on length.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

Metadata init_metadata(std::string_view manifest_dir) {
  Metadata m;
  m.manifest_dir = std::string(manifest_dir);
  dotenv::DotEnvValues file = dotenv::load_dot_env(m.manifest_dir);
  Optional<std::string> offline = env("KELP_OFFLINE");
  // The .env value counts only when the process variable is absent. With `KELP_OFFLINE=0` in the
  // environment and `true` in the file, the result is false.
  if (!offline) offline = std::move(file.offline);
  m.offline = offline && is_offline_value(*offline);
  m.database_url = env("DATABASE_URL");
  if (!m.database_url) m.database_url = std::move(file.database_url);
  m.offline_dir = std::move(file.offline_dir);
  return m;
}

std::string Metadata::workspace_root() const {
  auto slot = workspace_root_slot->lock();
  if (*slot) return **slot;
  Optional<std::string> cargo = env("CARGO");
  if (!cargo) throw Panic{"`CARGO` must be set: " + env_missing_description("CARGO")};
  process::Command command{*cargo,
                           {"metadata", "--format-version=1", "--no-deps"},
                           manifest_dir,
                           {"__CARGO_FIX_PLZ"},
                           metadata_detail::kMaxMetadataOutput,
                           metadata_detail::kMetadataStderrTail};
  IoResult<process::Output> output = process::run(command);
  if (!output) throw Panic{"Could not fetch metadata: " + output.error().display()};
  if (output->over_limit) throw Panic{"Invalid `cargo metadata` output: more than 256 MiB of output"};
  Result<std::string, json::JsonError> root = json::read_workspace_root(output->stdout_bytes);
  if (!root) throw Panic{"Invalid `cargo metadata` output: " + root.error().message};
  *slot = std::move(root).value();
  return **slot;
}

Guarded<MetadataMap>& METADATA() {
  // Never destroyed: the host may still expand on another thread while the process exits.
  static auto* map = new Guarded<MetadataMap>();
  return *map;
}

}  // namespace kelp::query
