// Misused arguments: each error points at the argument at fault, and the function is not
// emitted, so no other error follows.
use kelp::sqlite::SqliteConnection;

#[kelp::test(fixtures = "users")] //~ ERROR expected `fixtures("<filename>", ...)` or `migrations = "<path>" | false` or `migrator = "<rust path>"` @ fixtures = "users"
async fn unknown_item(_db: SqliteConnection) {}

#[kelp::test(migrations = "./migrations", migrations = false)] //~ ERROR cannot have more than one `migrations` or `migrator` arg @ migrations = false
async fn repeated_migrations(_db: SqliteConnection) {}

#[kelp::test(migrations = false, migrator = "crate::M")] //~ ERROR cannot have more than one `migrations` or `migrator` arg @ migrator
async fn repeated_migrator(_db: SqliteConnection) {}

#[kelp::test(migrations = true)] //~ ERROR `migrations = true` is redundant @ true
async fn redundant(_db: SqliteConnection) {}

#[kelp::test(migrations = 1)] //~ ERROR expected string or `false` @ 1
async fn number(_db: SqliteConnection) {}

#[kelp::test(migrations = off)] //~ ERROR expected string or `false` @ migrations
async fn not_a_literal(_db: SqliteConnection) {}

#[kelp::test(migrator = crate::M)] //~ ERROR expected string @ migrator
async fn unquoted_migrator(_db: SqliteConnection) {}

#[kelp::test(migrator = "crate::")] //~ ERROR unexpected end of input, expected identifier @ "crate::"
async fn incomplete_migrator(_db: SqliteConnection) {}

#[kelp::test(fixtures("users", "db/posts.sql"))] //~ ERROR expected only relative path fixtures @ "db/posts.sql"
async fn mixed_names(_db: SqliteConnection) {}

#[kelp::test(fixtures("db/users.sql", "posts"))] //~ ERROR expected only explicit path fixtures @ "posts"
async fn mixed_paths(_db: SqliteConnection) {}

#[kelp::test(fixtures("db/users.json"))] //~ ERROR expected explicit path fixtures to have `.sql` extension @ "db/users.json"
async fn not_sql(_db: SqliteConnection) {}

#[kelp::test(fixtures(scripts("a"), path = "fx"))] //~ ERROR expected string literal @ scripts
async fn scripts_first(_db: SqliteConnection) {}

#[kelp::test(fixtures("a" "b"))] //~ ERROR expected `,` @ "b"
async fn missing_comma(_db: SqliteConnection) {}

#[kelp::test(,)] //~ ERROR expected identifier @ ,
async fn lone_comma(_db: SqliteConnection) {}
