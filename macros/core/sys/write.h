// sys/write.h - the one file write of the core: a whole file replaced atomically, so that a
// reader sees the old content or all of the new, never a part.
#ifndef KELP_SYS_WRITE_H
#define KELP_SYS_WRITE_H

#include <string>
#include <string_view>

#include "sys/io_error.h"

namespace kelp::fs {

// How many names a temporary file is tried under before the write gives up (EEXIST).
inline constexpr int kTemporaryNameAttempts = 100;

// The temporary name of attempt `attempt` at writing `path` in process `process_id`: in the
// same directory as `path`, so that the rename never crosses file systems, hidden (a leading
// '.'), and unlike any name a query data file or another writer uses.
std::string temporary_path_for(std::string_view path, unsigned long process_id, int attempt);

// Writes `bytes` to `path`: a temporary file beside it, created exclusively (mode 0644 less the
// umask on POSIX), written whole and flushed to the disk, then renamed over `path`. When a step
// fails the temporary file is removed and `path` is left as it was.
IoResult<Unit> write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace kelp::fs

#endif
