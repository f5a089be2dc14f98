//! `#[kelp::test]` compiled by rustc and run by the test harness, in a package whose root holds
//! a `migrations` directory. Each test with a parameter gets a SQLite database of its own, with
//! its migrations and fixtures applied; the checks read them back from it. Fixture paths are
//! relative to this file.

use std::sync::{Arc, Barrier, Mutex};

use kelp::migrate::Migrator;
use kelp::sqlite::{SqliteConnection, SqlitePool};
use kelp::testing::{TestArgs, TestFixture, TestFn};
use kelp::FromRow;

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{b:02x}")).collect()
}

#[derive(Debug, PartialEq, FromRow)]
struct Applied {
    version: i64,
    description: String,
    success: bool,
    checksum: Vec<u8>,
}

fn applied(db: &SqliteConnection) -> Vec<Applied> {
    kelp::query_as("SELECT version, description, success, checksum FROM _kelp_migrations ORDER BY version")
        .fetch_all(db)
        .unwrap()
}

/// The names of the tables and indexes of the database, sorted.
fn schema(db: &SqliteConnection) -> Vec<String> {
    kelp::query_scalar("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")
        .fetch_all(db)
        .unwrap()
}

fn users(db: &SqliteConnection) -> Vec<(i64, String)> {
    #[derive(FromRow)]
    struct User(i64, String);
    let rows: Vec<User> = kelp::query_as("SELECT id, name FROM users ORDER BY id").fetch_all(db).unwrap();
    rows.into_iter().map(|User(id, name)| (id, name)).collect()
}

/// The database file's name, which is the test's path.
fn file_name(db: &SqliteConnection) -> String {
    db.path().unwrap().file_name().unwrap().to_string_lossy().into_owned()
}

#[kelp::test]
fn plain_sync_test() {
    assert_eq!(2 + 2, 4);
}

#[kelp::test]
async fn async_test_returning_result() -> Result<(), String> {
    let value = async { 21 * 2 }.await;
    if value == 42 {
        Ok(())
    } else {
        Err(format!("got {value}"))
    }
}

/// Documentation and other attributes stay on the generated test.
#[kelp::test]
#[should_panic(expected = "plain tests may panic")]
fn plain_should_panic() {
    panic!("plain tests may panic");
}

#[kelp::test]
#[ignore = "checked by ./test: listed as ignored, never run"]
fn plain_ignored() {
    panic!("an ignored test was run");
}

#[kelp::test]
#[should_panic(expected = "tests with a database may panic")]
async fn with_db_should_panic(_db: SqliteConnection) {
    panic!("tests with a database may panic");
}

#[kelp::test]
#[ignore]
async fn with_db_ignored(_db: SqliteConnection) {
    panic!("an ignored test was run");
}

// No arguments: the package's ./migrations directory, every migration applied in order.
#[kelp::test]
async fn default_migrations_are_applied(db: SqliteConnection) -> kelp::Result<()> {
    assert_eq!(file_name(&db), "test_attr.default_migrations_are_applied.sqlite");
    let applied = applied(&db);
    let summary: Vec<(i64, &str, bool)> = applied.iter().map(|a| (a.version, &*a.description, a.success)).collect();
    assert_eq!(summary, [(1, "create users", true), (2, "add posts", true), (3, "index names", true)]);
    assert_eq!(
        hex(&applied[0].checksum),
        "9378e190639df961241b5a661bbfda7754e3247ad1e3f11bbf00346bce46c7f80b13d5df78e4fd035183e051281cfc2e"
    );
    assert_eq!(schema(&db), ["_kelp_migrations", "posts", "users", "users_name"]);
    // No fixtures: the tables are empty.
    assert!(users(&db).is_empty());
    Ok(())
}

#[kelp::test(migrations = false)]
async fn migrations_off_with_the_directory_present(db: SqliteConnection) {
    assert!(schema(&db).is_empty());
}

#[kelp::test(migrations = "./other_migrations")]
fn another_directory(db: SqliteConnection) {
    assert_eq!(schema(&db), ["_kelp_migrations", "other"]);
    assert_eq!(applied(&db)[0].version, 10);
}

static MIGRATOR: Migrator = Migrator { locking: false, ..kelp::migrate!("./other_migrations") };

#[kelp::test(migrator = "crate::MIGRATOR")]
async fn user_migrator(db: SqliteConnection) {
    assert_eq!(schema(&db), ["_kelp_migrations", "other"]);
}

mod nested {
    use super::*;

    // The package's migrations, applied without transactions (the index migration already is).
    pub(crate) static MIGRATOR: kelp::migrate::Migrator =
        kelp::migrate::Migrator { no_tx: true, ..kelp::migrate!("./migrations") };

    #[kelp::test(migrator = "self::MIGRATOR", fixtures("users"))]
    async fn in_a_module(db: kelp::sqlite::SqliteConnection) {
        assert_eq!(file_name(&db), "test_attr.nested.in_a_module.sqlite");
        assert_eq!(applied(&db).len(), 3);
        assert_eq!(users(&db), [(1, "ada".to_string())]);
    }
}

// Fixtures run after the migrations, in order: `edit.psql` (an extension of its own, kept as
// written) changes the row that `users` inserted.
#[kelp::test(fixtures("users", "posts.sql", "edit.psql"))]
async fn fixtures_in_the_default_directory(db: SqliteConnection) {
    assert_eq!(users(&db), [(1, "ada (edited)".to_string())]);
    let posts: Vec<i64> = kelp::query_scalar("SELECT user_id FROM posts").fetch_all(&db).unwrap();
    assert_eq!(posts, [1]);
}

#[kelp::test(fixtures(path = "more", scripts("a", "b.sql")), fixtures("users"))]
async fn fixtures_in_a_directory_of_their_own(db: SqliteConnection) {
    // b.sql copies the row a.sql wrote; users.sql comes after both.
    assert_eq!(users(&db), [(1, "ada".into()), (2, "grace".into()), (3, "grace and linus".into())]);
}

#[kelp::test(fixtures("shared/schema.sql", "./fixtures/users.sql", "shared/cleanup.sql"), migrations = false)]
async fn fixtures_as_explicit_paths(db: SqliteConnection) {
    assert_eq!(schema(&db), ["posts", "users"]);
    assert_eq!(users(&db), [(1, "ada".to_string())]);
    assert_eq!(kelp::query_scalar::<i64>("SELECT count(*) FROM posts").fetch_one(&db).unwrap(), 0);
}

// Each parameter is its own handle on the same database.
#[kelp::test(fixtures("users"))]
async fn two_parameters(first: SqliteConnection, second: SqlitePool) -> Result<(), kelp::Error> {
    kelp::query("INSERT INTO users (id, name) VALUES (?, ?)").bind(2i64).bind("grace").execute(&first)?;
    let names: Vec<String> = kelp::query_scalar("SELECT name FROM users ORDER BY id").fetch_all(&second)?;
    assert_eq!(names, ["ada", "grace"]);
    assert_eq!(second.path(), first.path().unwrap());
    Ok(())
}

#[kelp::test(fixtures("users"))]
async fn three_parameters(a: SqlitePool, b: SqliteConnection, c: SqliteConnection) {
    kelp::query("DELETE FROM users").execute(&a).unwrap();
    assert!(users(&b).is_empty() && users(&c).is_empty());
}

// The generated code names a variable `args`; a test of that name still runs.
#[kelp::test(fixtures("users"))]
async fn args(db: SqliteConnection) {
    assert_eq!(file_name(&db), "test_attr.args.sqlite");
    assert_eq!(users(&db).len(), 1);
}

// Arguments forwarded by another macro arrive in invisible groups.
macro_rules! forwarded_test {
    ($name:ident, $migrations:expr, $fixture:literal) => {
        #[kelp::test(migrations = $migrations, fixtures($fixture))]
        async fn $name(db: SqliteConnection) {
            assert_eq!(schema(&db), ["notes"]);
        }
    };
}

forwarded_test!(forwarded_arguments, false, "standalone");

// A fixture SQLite refuses fails the test with the fixture's path and SQLite's message.
#[kelp::test(fixtures("users", "broken"))]
#[should_panic(expected = "test_attr::broken_fixture: fixture fixtures/broken.sql failed: near \"INSRT\": syntax error")]
async fn broken_fixture(_db: SqliteConnection) {}

// The runner itself, called as the generated code calls it.

static SEEN: Mutex<Vec<(std::path::PathBuf, Vec<(i64, String)>)>> = Mutex::new(Vec::new());

async fn record(db: SqliteConnection) {
    SEEN.lock().unwrap().push((db.path().unwrap().to_owned(), users(&db)));
    kelp::query("INSERT INTO users (id, name) VALUES (2, 'grace')").execute(&db).unwrap();
    if users(&db).len() == 2 && db.path().unwrap().to_string_lossy().contains("fails") {
        panic!("failing on purpose");
    }
}

fn args_for(test_path: &'static str) -> TestArgs {
    static USERS: [TestFixture; 1] =
        [TestFixture { path: "fixtures/users.sql", contents: include_str!("fixtures/users.sql") }];
    let mut args = TestArgs::new(test_path);
    args.migrator(&kelp::migrate!("./migrations"));
    args.fixtures(&USERS);
    args
}

#[test]
fn each_run_gets_its_own_database_removed_afterwards() {
    SEEN.lock().unwrap().clear();
    // Eight runs of one test path at once: none sees another's rows.
    let barrier = Arc::new(Barrier::new(8));
    let threads: Vec<_> = (0..8)
        .map(|_| {
            let barrier = Arc::clone(&barrier);
            std::thread::spawn(move || {
                barrier.wait();
                let f: fn(SqliteConnection) -> _ = record;
                TestFn::run_test(f, args_for("test_attr::parallel"))
            })
        })
        .collect();
    for thread in threads {
        thread.join().unwrap();
    }
    // A run that fails is cleaned up too.
    let f: fn(SqliteConnection) -> _ = record;
    let failed = std::panic::catch_unwind(|| TestFn::run_test(f, args_for("test_attr::fails")));
    assert!(failed.is_err());

    let seen = SEEN.lock().unwrap();
    assert_eq!(seen.len(), 9);
    let mut dirs: Vec<_> = seen.iter().map(|(path, _)| path.parent().unwrap().to_owned()).collect();
    dirs.sort();
    dirs.dedup();
    assert_eq!(dirs.len(), 9, "every run had a directory of its own");
    for (path, users) in seen.iter() {
        assert_eq!(users, &[(1, "ada".to_string())], "{}", path.display());
        assert!(!path.parent().unwrap().exists(), "{} was left behind", path.display());
    }
}
