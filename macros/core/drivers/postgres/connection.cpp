// drivers/postgres/connection.cpp - libpq connections, cached per URL.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/connection.h"

#include <libpq-fe.h>

#include "base/optional.h"
#include "base/string_map.h"
#include "drivers/postgres/describe.h"
#include "sys/lock.h"

namespace kelp::drivers::postgres {
namespace connection_detail {

// libpq's message without its trailing line break.
std::string libpq_message(const PGconn* conn) {
  std::string message = conn ? PQerrorMessage(conn) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// What a failed connection names: from what libpq resolved, never from the URL's text, which
// may hold the password.
std::string where(const PGconn* conn) {
  const char* host = conn ? PQhost(conn) : nullptr;
  const char* db = conn ? PQdb(conn) : nullptr;
  std::string text = "database \"";
  text += db && *db ? db : "?";
  text += "\" on \"";
  text += host && *host ? host : "the default host";
  text += "\"";
  return text;
}

// The server's notices (a NOTICE of a statement, a WARNING) would reach the compiler's output.
void ignore_notice(void*, const char*) {}

struct Cache {
  StringMap<PGconn*> connections;
};

Guarded<Cache>& cache() {
  static Guarded<Cache> instance;
  return instance;
}

// The value of one of libpq's settings in the URL (`?connect_timeout=5`), or nothing.
Optional<std::string> url_setting(const std::string& url, std::string_view keyword) {
  PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
  if (!options) return std::nullopt;  // connecting reports what is wrong with the URL
  Optional<std::string> value;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string_view(o->keyword) == keyword && o->val) value = std::string(o->val);
  PQconninfoFree(options);
  return value;
}

// The URL's own `connect_timeout` where it is shorter than ours, else ours: a user may bound
// connecting more tightly, never less.
int connect_timeout_seconds(const std::string& url) {
  int seconds = kConnectTimeoutSeconds;
  Optional<std::string> value = url_setting(url, "connect_timeout");
  if (!value) return seconds;
  int given = 0;
  const char* c = value->c_str();
  for (; *c >= '0' && *c <= '9' && given <= kConnectTimeoutSeconds; ++c) given = given * 10 + (*c - '0');
  if (*c == '\0' && given > 0 && given < seconds) seconds = given;
  return seconds;
}

}  // namespace connection_detail

Result<PGconn*> open_connection(std::string_view url) {
  using namespace connection_detail;
  const std::string dbname(url);
  const std::string timeout = std::to_string(connect_timeout_seconds(dbname));
  // Every statement bounded, every transaction read-only unless it says otherwise.
  // The URL's own server options (`?options=-csearch_path%3Dapp`) first: ours come later and win.
  Optional<std::string> given = url_setting(dbname, "options");
  const std::string options = (given ? *given + " " : std::string()) + "-c statement_timeout=" +
                              std::to_string(kStatementTimeoutSeconds * 1000) +
                              " -c default_transaction_read_only=on -c lock_timeout=5000";
  // The URL first (expanded into its parts), then what it may not override.
  const char* const keys[] = {"dbname", "connect_timeout", "options", "application_name", nullptr};
  const char* const values[] = {dbname.c_str(), timeout.c_str(), options.c_str(), "kelp-macros", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string message = "cannot connect to the PostgreSQL " + where(conn) + ": " + libpq_message(conn);
    if (conn) PQfinish(conn);
    return Error::plain_error(std::move(message));
  }
  PQsetNoticeProcessor(conn, ignore_notice, nullptr);
  if (Status prepared = prepare_catalog_lookup(conn); !prepared) {
    std::string message = "cannot use the PostgreSQL " + where(conn) + ": " + std::move(prepared).error().message;
    PQfinish(conn);
    return Error::plain_error(std::move(message));
  }
  return conn;
}

Result<PGconn*> shared_connection(std::string_view url) {
  using namespace connection_detail;
  auto access = cache().lock();
  if (PGconn** held = access->connections.find(url)) {
    if (PQstatus(*held) == CONNECTION_OK) return *held;
    PQreset(*held);
    // A new session: the catalog lookup is prepared again.
    if (PQstatus(*held) == CONNECTION_OK && prepare_catalog_lookup(*held)) return *held;
    std::string message = "lost the connection to the PostgreSQL " + where(*held) + ": " + libpq_message(*held);
    return Error::plain_error(std::move(message));
  }
  KELP_TRY(conn, open_connection(url));
  access->connections.emplace(url, conn);
  return conn;
}

}  // namespace kelp::drivers::postgres
#endif
