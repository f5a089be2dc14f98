// query/metadata.h - the build settings of one package (offline mode, database URL, offline data
// directory, workspace root), computed once per package root and process and kept in METADATA.
#ifndef KELP_QUERY_METADATA_H
#define KELP_QUERY_METADATA_H

#include <string>
#include <string_view>

#include "base/counted.h"
#include "sys/lock.h"
#include "base/optional.h"
#include "base/string_map.h"

namespace kelp::query {

// The workspace root, looked up on first use; its lock is taken inside the METADATA lock.
using WorkspaceRootSlot = Guarded<Optional<std::string>>;

struct Metadata {
  std::string manifest_dir;
  bool offline = false;
  Optional<std::string> database_url;
  Optional<std::string> offline_dir;  // from the .env file only
  Counted<WorkspaceRootSlot> workspace_root_slot = Counted<WorkspaceRootSlot>::make();

  // The workspace root, running `$CARGO metadata` the first time. Panics (kelp::Panic) when
  // `CARGO` is unset, the command cannot be started, or it prints no valid document (or more
  // than 256 MiB of it; standard error, of any size, is not counted).
  [[nodiscard]] std::string workspace_root() const;
};

// The settings of the package root `manifest_dir`: process environment first, then its .env file.
Metadata init_metadata(std::string_view manifest_dir);

// The truth rule of `KELP_OFFLINE`: "true" in any ASCII case, or "1".
bool is_offline_value(std::string_view text);

// Process-wide: package root (the exact CARGO_MANIFEST_DIR text) to its settings. Emptied when a
// holder was unwound by a panic.
using MetadataMap = StringMap<Metadata>;
Guarded<MetadataMap>& METADATA();

}  // namespace kelp::query

#endif
