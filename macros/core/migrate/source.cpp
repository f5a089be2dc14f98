// migrate/source.cpp - the migrations directory scan.
#include "migrate/source.h"

#include <cstdint>
#include <string_view>

#include "unicode/debug_str.h"
#include "base/decimal.h"
#include "sys/fs.h"
#include "base/optional.h"
#include "base/sort.h"
#include "unicode/utf8.h"

namespace kelp {
namespace source_detail {

constexpr std::string_view kNoTransactionMarker = "-- no-transaction";

// A signed 64-bit decimal: optional sign, one or more ASCII digits, nothing else.
Optional<std::int64_t> parse_version(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Read as a magnitude, which may reach 2^63 for the most negative value.
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  const Optional<std::uint64_t> magnitude = parse_decimal(text, kMaxMagnitude);
  if (!magnitude) return std::nullopt;
  if (negative) return *magnitude == kMaxMagnitude ? INT64_MIN : -static_cast<std::int64_t>(*magnitude);
  if (*magnitude == kMaxMagnitude) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::string description_from(std::string_view rest, std::string_view suffix) {
  while (!suffix.empty() && rest.ends_with(suffix)) rest.remove_suffix(suffix.size());
  std::string description(rest);
  for (char& c : description)
    if (c == '_') c = ' ';
  return description;
}

ResolveError io_failure(std::string message, const IoError& error) { return ResolveError{std::move(message), error}; }

}  // namespace source_detail

std::string ResolveError::debug() const {
  return "ResolveError { message: " + debug_str(message) +
         ", source: " + (source ? "Some(" + source->debug() + ")" : std::string("None")) + " }";
}

ResolveResult resolve_blocking(const std::string& dir) {
  IoResult<fs::DirectoryReader> listing = fs::DirectoryReader::open(dir);
  if (!listing.ok())
    return source_detail::io_failure("error reading migration directory " + fs::display_path(dir) + ": " + listing.error().display(),
                      listing.error());

  Vec<ResolvedMigration> migrations;
  while (Optional<IoResult<std::string>> entry = listing->next()) {
    if (!entry->ok())
      return source_detail::io_failure("error reading contents of migration directory " + fs::display_path(dir) + ": " +
                            entry->error().display(),
                        entry->error());
    const std::string& file_name = entry->value();
    std::string path = fs::join_path(dir, file_name);

    IoResult<fs::Metadata> meta = fs::metadata(path);
    if (!meta.ok())
      return source_detail::io_failure("error getting metadata of migration path " + fs::display_path(path), meta.error());
    if (!meta->is_file()) continue;

    std::string name = utf8_lossy(file_name);
    std::size_t underscore = name.find('_');
    if (underscore == std::string::npos) continue;
    std::string_view prefix = std::string_view(name).substr(0, underscore);
    std::string_view rest = std::string_view(name).substr(underscore + 1);
    if (!rest.ends_with(".sql")) continue;

    Optional<std::int64_t> version = source_detail::parse_version(prefix);
    if (!version)
      return ResolveError{"error parsing migration filename " + debug_str(name) +
                              "; expected integer version prefix (e.g. `01_foo.sql`)",
                          std::nullopt};

    MigrationType type = MigrationType::from_filename(rest);
    std::string description = source_detail::description_from(rest, type.suffix());

    IoResult<std::string> sql = fs::read_text_file(path);
    if (!sql.ok())
      return source_detail::io_failure("error reading contents of migration " + fs::display_path(path) + ": " + sql.error().display(),
                        sql.error());
    bool no_tx = sql->starts_with(source_detail::kNoTransactionMarker);

    migrations.push_back(ResolvedMigration{
        Migration::create(*version, std::move(description), type, std::move(sql).value(), no_tx), std::move(path)});
  }

  // By version, files of one version in the order read: the versions with each index, sorted,
  // then the migrations moved into that order.
  struct Keyed {
    std::int64_t version;
    std::size_t index;
  };
  Vec<Keyed> order;
  order.reserve(migrations.size());
  for (std::size_t i = 0; i < migrations.size(); ++i) order.push_back({migrations[i].migration.version, i});
  stable_sort(order, [](const Keyed& a, const Keyed& b) { return a.version < b.version; });
  Vec<ResolvedMigration> sorted;
  sorted.reserve(migrations.size());
  for (const Keyed& k : order) sorted.push_back(std::move(migrations[k.index]));
  return sorted;
}

}  // namespace kelp
