//! Test support behind `#[kelp::test]`: the test arguments, and the runner of tests whose
//! parameters the runtime supplies. Each such test gets a database of its own, migrated and
//! loaded with the test's fixtures, and removed when the test ends, whether it passed or not: on
//! SQLite a file in a new temporary directory, on PostgreSQL a database of the server that
//! `DATABASE_URL` names, created from a template that holds the migrations.

use crate::migrate::Migrator;

/// One SQL fixture file embedded in a test.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct TestFixture {
    pub path: &'static str,
    pub contents: &'static str,
}

/// What a test with runtime-supplied parameters was given: its name, migrator and fixtures.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TestArgs {
    pub test_path: &'static str,
    pub migrator: Option<Migrator>,
    pub fixtures: Vec<TestFixture>,
}

impl TestArgs {
    pub fn new(test_path: &'static str) -> Self {
        TestArgs { test_path, migrator: None, fixtures: Vec::new() }
    }

    pub fn migrator(&mut self, migrator: &Migrator) {
        self.migrator = Some(migrator.clone());
    }

    pub fn fixtures(&mut self, fixtures: &[TestFixture]) {
        self.fixtures = fixtures.to_vec();
    }
}

/// A test function, seen as an `async fn` of parameters the runtime supplies.
pub trait TestFn {
    type Output;

    fn run_test(self, args: TestArgs) -> Self::Output;
}

/// A database kind that tests get databases of their own on.
pub trait TestBackend {
    /// The database of one test; dropping it removes it.
    type Database;

    /// Creates the test's database and applies its migrator and fixtures. Failures panic,
    /// failing the test, with what failed and the database's message.
    fn prepare(args: &TestArgs) -> Self::Database;
}

/// A parameter of a `#[kelp::test]` function: made for the test's database, after the
/// migrations and fixtures were applied.
pub trait TestParam: Sized {
    type Backend: TestBackend;

    fn from_test_database(db: &<Self::Backend as TestBackend>::Database) -> crate::Result<Self>;
}

fn param<P: TestParam>(db: &<P::Backend as TestBackend>::Database, test: &str) -> P {
    P::from_test_database(db).unwrap_or_else(|e| {
        panic!("{test}: cannot make a `{}` for the test database: {e}", std::any::type_name::<P>())
    })
}

impl<A, Fut> TestFn for fn(A) -> Fut
where
    A: TestParam,
    Fut: std::future::Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        let db = A::Backend::prepare(&args);
        crate::test_block_on(self(param(&db, args.test_path)))
    }
}

impl<A, B, Fut> TestFn for fn(A, B) -> Fut
where
    A: TestParam,
    B: TestParam<Backend = A::Backend>,
    Fut: std::future::Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        let db = A::Backend::prepare(&args);
        crate::test_block_on(self(param(&db, args.test_path), param::<B>(&db, args.test_path)))
    }
}

impl<A, B, C, Fut> TestFn for fn(A, B, C) -> Fut
where
    A: TestParam,
    B: TestParam<Backend = A::Backend>,
    C: TestParam<Backend = A::Backend>,
    Fut: std::future::Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        let db = A::Backend::prepare(&args);
        let test = args.test_path;
        crate::test_block_on(self(param(&db, test), param::<B>(&db, test), param::<C>(&db, test)))
    }
}

#[cfg(feature = "sqlite")]
pub use self::sqlite::{SqliteTests, TestDatabase};

#[cfg(feature = "sqlite")]
mod sqlite {
    use std::io;
    use std::path::{Path, PathBuf};
    use std::sync::atomic::{AtomicU64, Ordering};

    use super::{TestArgs, TestBackend, TestParam};
    use crate::error::Result;
    use crate::sqlite::{SqliteConnection, SqlitePool};

    /// Tests on SQLite: each gets a file of its own.
    #[derive(Debug)]
    pub struct SqliteTests;

    impl TestBackend for SqliteTests {
        type Database = TestDatabase;

        fn prepare(args: &TestArgs) -> TestDatabase {
            let db = TestDatabase::create(args.test_path)
                .unwrap_or_else(|e| panic!("{}: cannot create a directory for the test database: {e}", args.test_path));
            db.set_up(args);
            db
        }
    }

    /// A connection of its own to the test's database.
    impl TestParam for SqliteConnection {
        type Backend = SqliteTests;

        fn from_test_database(db: &TestDatabase) -> Result<Self> {
            SqliteConnection::open(db.path())
        }
    }

    /// A pool of connections to the test's database.
    impl TestParam for SqlitePool {
        type Backend = SqliteTests;

        fn from_test_database(db: &TestDatabase) -> Result<Self> {
            SqlitePool::connect(db.path())
        }
    }

    /// The database of one test: `<temp dir>/kelp-test-<process>-<n>/<test path>.sqlite`. Dropping
    /// it removes the directory, so it goes on a panic too.
    #[derive(Debug)]
    pub struct TestDatabase {
        dir: PathBuf,
        file: PathBuf,
    }

    impl TestDatabase {
        /// A new empty directory for the database of the test `test_path`; the file itself is
        /// created by the first connection.
        pub fn create(test_path: &str) -> io::Result<TestDatabase> {
            static NEXT: AtomicU64 = AtomicU64::new(0);
            let name: String = test_path
                .replace("::", ".")
                .chars()
                .map(|c| if c.is_ascii_alphanumeric() || c == '.' || c == '_' { c } else { '_' })
                .collect();
            loop {
                let n = NEXT.fetch_add(1, Ordering::Relaxed);
                let dir = std::env::temp_dir().join(format!("kelp-test-{}-{n}", std::process::id()));
                match std::fs::create_dir(&dir) {
                    Ok(()) => return Ok(TestDatabase { file: dir.join(format!("{name}.sqlite")), dir }),
                    // Left behind by an earlier process of the same id that was killed.
                    Err(e) if e.kind() == io::ErrorKind::AlreadyExists => continue,
                    Err(e) => return Err(e),
                }
            }
        }

        /// The database file.
        pub fn path(&self) -> &Path {
            &self.file
        }

        /// Applies the test's migrator, then its fixtures in order. Failures panic, failing the
        /// test, with what failed and SQLite's message.
        fn set_up(&self, args: &TestArgs) {
            let test = args.test_path;
            let conn = SqliteConnection::open(&self.file)
                .unwrap_or_else(|e| panic!("{test}: cannot create the test database {}: {e}", self.file.display()));
            if let Some(migrator) = &args.migrator {
                migrator.run(&conn).unwrap_or_else(|e| panic!("{test}: applying the migrations failed: {e}"));
            }
            for fixture in &args.fixtures {
                if let Err(e) = conn.execute_batch(fixture.contents) {
                    // SQLite's own message, without the wrapping of `Error::Database`.
                    let message = match &e {
                        crate::Error::Database(inner) => inner.to_string(),
                        other => other.to_string(),
                    };
                    panic!("{test}: fixture {} failed: {message}", fixture.path);
                }
            }
        }
    }

    impl Drop for TestDatabase {
        fn drop(&mut self) {
            let _ = std::fs::remove_dir_all(&self.dir);
        }
    }
}

#[cfg(feature = "postgres")]
pub use crate::postgres::testing::{PgTestDatabase, PgTests};
