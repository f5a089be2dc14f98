//! `#[kelp::test]` compiled by rustc and run by the test harness, in a package whose root holds
//! a `migrations` directory. Fixture paths are relative to this file.

use kelp::migrate::{Migrator, MigrationType};
use kelp::testing::{TestDb, TestFixture};

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{b:02x}")).collect()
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
async fn with_db_should_panic(_db: TestDb) {
    panic!("tests with a database may panic");
}

#[kelp::test]
#[ignore]
async fn with_db_ignored(_db: TestDb) {
    panic!("an ignored test was run");
}

// No arguments: the package's ./migrations directory, every migration in order.
#[kelp::test]
async fn default_migrations_are_embedded(db: TestDb) {
    assert_eq!(db.test_path(), "test_attr::default_migrations_are_embedded");
    let migrator = db.migrator().expect("a migrator from ./migrations");
    // Ascending versions; the up and down files of one version in the directory's listing order.
    let mut seen: Vec<(i64, &str, bool, bool)> = migrator
        .iter()
        .map(|m| (m.version, &*m.description, m.migration_type.is_down_migration(), m.no_tx))
        .collect();
    assert!(seen.windows(2).all(|w| w[0].0 <= w[1].0));
    seen.sort();
    assert_eq!(
        seen,
        vec![
            (1, "create users", false, false),
            (2, "add posts", false, false),
            (2, "add posts", true, false),
            (3, "index names", false, true),
        ]
    );
    assert_eq!(migrator.migrations[0].migration_type, MigrationType::Simple);
    let first = &migrator.migrations[0];
    assert_eq!(first.sql, include_str!("../migrations/1_create_users.sql"));
    assert_eq!(
        hex(&first.checksum),
        "9378e190639df961241b5a661bbfda7754e3247ad1e3f11bbf00346bce46c7f80b13d5df78e4fd035183e051281cfc2e"
    );
    assert!(migrator.iter().all(|m| m.checksum.len() == 48));
    assert_eq!(migrator.locking, Migrator::DEFAULT.locking);
    assert!(db.fixtures().is_empty());
}

#[kelp::test(migrations = false)]
async fn migrations_off_with_the_directory_present(db: TestDb) {
    assert!(db.migrator().is_none());
}

#[kelp::test(migrations = "./other_migrations")]
fn another_directory(db: TestDb) {
    let migrator = db.migrator().unwrap();
    assert_eq!(migrator.versions(), vec![10]);
    assert_eq!(migrator.migrations[0].sql, "CREATE TABLE other (id INTEGER);\n");
}

static MIGRATOR: Migrator = Migrator { locking: false, ..Migrator::DEFAULT };

#[kelp::test(migrator = "crate::MIGRATOR")]
async fn user_migrator(db: TestDb) {
    assert_eq!(db.migrator(), Some(&MIGRATOR));
}

mod nested {
    pub(crate) static MIGRATOR: kelp::migrate::Migrator =
        kelp::migrate::Migrator { no_tx: true, ..kelp::migrate::Migrator::DEFAULT };

    #[kelp::test(migrator = "self::MIGRATOR", fixtures("users"))]
    async fn in_a_module(db: kelp::testing::TestDb) {
        assert_eq!(db.test_path(), "test_attr::nested::in_a_module");
        assert!(db.migrator().unwrap().no_tx);
        assert_eq!(db.fixtures()[0].path, "fixtures/users.sql");
    }
}

fn fixture(path: &'static str, contents: &'static str) -> TestFixture {
    TestFixture { path, contents }
}

#[kelp::test(fixtures("users", "posts.sql", "counts.json"))]
async fn fixtures_in_the_default_directory(db: TestDb) {
    assert_eq!(
        db.fixtures(),
        &[
            fixture("fixtures/users.sql", "INSERT INTO users (id, name) VALUES (1, 'ada');\n"),
            fixture("fixtures/posts.sql", "INSERT INTO posts (id, user_id) VALUES (1, 1);\n"),
            fixture("fixtures/counts.json", "{\"users\": 1}\n"),
        ]
    );
}

#[kelp::test(fixtures(path = "more", scripts("a", "b.sql")), fixtures("posts"))]
async fn fixtures_in_a_directory_of_their_own(db: TestDb) {
    assert_eq!(
        db.fixtures(),
        &[
            fixture("more/a.sql", "INSERT INTO users (id, name) VALUES (2, 'grace');\n"),
            fixture("more/b.sql", "INSERT INTO users (id, name) VALUES (3, 'linus');\n"),
            fixture("fixtures/posts.sql", "INSERT INTO posts (id, user_id) VALUES (1, 1);\n"),
        ]
    );
}

#[kelp::test(fixtures("./fixtures/users.sql", "shared/cleanup.sql"), migrations = false)]
async fn fixtures_as_explicit_paths(db: TestDb) {
    assert_eq!(
        db.fixtures(),
        &[
            fixture("./fixtures/users.sql", "INSERT INTO users (id, name) VALUES (1, 'ada');\n"),
            fixture("shared/cleanup.sql", "DELETE FROM posts;\n"),
        ]
    );
    assert!(db.migrator().is_none());
}

#[kelp::test(fixtures("users"))]
async fn two_parameters(first: TestDb, second: TestDb) -> Result<(), String> {
    assert_eq!(first, second);
    assert_eq!(first.fixtures().len(), 1);
    Ok(())
}

// The generated code names a variable `args`; a test of that name still runs.
#[kelp::test(fixtures("users"))]
async fn args(db: TestDb) {
    assert_eq!(db.test_path(), "test_attr::args");
    assert_eq!(db.fixtures().len(), 1);
}

// Arguments forwarded by another macro arrive in invisible groups.
macro_rules! forwarded_test {
    ($name:ident, $migrations:expr, $fixture:literal) => {
        #[kelp::test(migrations = $migrations, fixtures($fixture))]
        async fn $name(db: TestDb) {
            assert!(db.migrator().is_none());
            assert_eq!(db.fixtures()[0].path, "fixtures/posts.sql");
        }
    };
}

forwarded_test!(forwarded_arguments, false, "posts");
