// dotenv/dotenv.h - choosing the one `.env` file of a package build and taking from it the
// three settings the query macros read. Nothing is put into the process environment.
#ifndef KELP_DOTENV_DOTENV_H
#define KELP_DOTENV_DOTENV_H

#include <string>

#include "base/optional.h"

namespace kelp::dotenv {

struct DotEnvValues {
  Optional<std::string> database_url;  // DATABASE_URL
  Optional<std::string> offline;       // KELP_OFFLINE
  Optional<std::string> offline_dir;   // KELP_OFFLINE_DIR
};

// The `.env` in `manifest_dir` when anything of that name exists there; else the nearest
// regular file `.env` from the current working directory upwards that is owned by the effective
// user or root (the link too, when it is one) and not writable by others, in a directory owned by
// one of them and not writable by all unless sticky. Later entries win; a read error ends the
// file, keeping the whole lines before it.
// Throws kelp::Panic ("failed to load environment from ...") when the package root's `.env`
// cannot be opened or, not being a regular file, gives no end within fs::kStreamReadTimeoutMs;
// a file found upwards that cannot be opened gives no values.
DotEnvValues load_dot_env(const std::string& manifest_dir);

}  // namespace kelp::dotenv

#endif
