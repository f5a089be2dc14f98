// Failures found in the file system: a migrations directory with a badly named file and one
// that does not exist are plain errors at the attribute, one error each; a fixture file that
// does not exist is reported by the compiler at the `include_str!` the attribute wrote.
use kelp::sqlite::SqliteConnection;

#[kelp::test(migrations = "./bad_version")] //~ ERROR error parsing migration filename "v1_init.sql"; expected integer version prefix (e.g. `01_foo.sql`) @ #[kelp::test(migrations = "./bad_version")]
async fn bad_file_name(_db: SqliteConnection) {}

#[kelp::test(migrations = "./no_such_dir")] //~ ERROR error canonicalizing migration directory @ #[kelp::test(migrations = "./no_such_dir")]
async fn missing_directory(_db: SqliteConnection) {}

#[kelp::test(migrations = "no_such_dir")] //~ ERROR paths relative to the current file's directory are not currently supported @ "no_such_dir"
async fn single_component(_db: SqliteConnection) {}

#[kelp::test(fixtures("no_such_fixture"))] //~ ERROR couldn't read @ #[kelp::test(fixtures("no_such_fixture"))]
async fn missing_fixture(_db: SqliteConnection) {}
