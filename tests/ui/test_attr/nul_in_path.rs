// A migrations directory whose path holds a NUL byte is refused, not cut at the NUL.
use kelp::sqlite::SqliteConnection;

#[kelp::test(migrations = "./migrations\0x")] //~ ERROR file name contained an unexpected NUL byte @ #[kelp::test(migrations = "./migrations\0x")]
async fn nul_in_migrations(_db: SqliteConnection) {}
