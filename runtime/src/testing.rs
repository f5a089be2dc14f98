//! Test support behind `#[kelp::test]`: the test arguments, and the runner of tests whose
//! parameters the runtime supplies. Each such test gets a database of its own: a SQLite file in
//! a new temporary directory, migrated and loaded with the test's fixtures, and removed when
//! the test ends, whether it passed or not.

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

#[cfg(feature = "sqlite")]
pub use self::sqlite::{TestDatabase, TestParam};

#[cfg(feature = "sqlite")]
mod sqlite {
    use std::future::Future;
    use std::io;
    use std::path::{Path, PathBuf};
    use std::sync::atomic::{AtomicU64, Ordering};

    use super::{TestArgs, TestFn};
    use crate::error::Result;
    use crate::sqlite::{SqliteConnection, SqlitePool};

    /// A parameter of a `#[kelp::test]` function: made for the test's database, after the
    /// migrations and fixtures were applied.
    pub trait TestParam: Sized {
        fn from_test_database(db: &TestDatabase) -> Result<Self>;
    }

    /// A connection of its own to the test's database.
    impl TestParam for SqliteConnection {
        fn from_test_database(db: &TestDatabase) -> Result<Self> {
            SqliteConnection::open(db.path())
        }
    }

    /// A pool of connections to the test's database.
    impl TestParam for SqlitePool {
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

        fn param<P: TestParam>(&self, test: &str) -> P {
            P::from_test_database(self).unwrap_or_else(|e| {
                panic!("{test}: cannot make a `{}` for the test database: {e}", std::any::type_name::<P>())
            })
        }
    }

    impl Drop for TestDatabase {
        fn drop(&mut self) {
            let _ = std::fs::remove_dir_all(&self.dir);
        }
    }

    fn prepare(args: &TestArgs) -> TestDatabase {
        let db = TestDatabase::create(args.test_path)
            .unwrap_or_else(|e| panic!("{}: cannot create a directory for the test database: {e}", args.test_path));
        db.set_up(args);
        db
    }

    impl<A, Fut> TestFn for fn(A) -> Fut
    where
        A: TestParam,
        Fut: Future,
    {
        type Output = Fut::Output;

        fn run_test(self, args: TestArgs) -> Self::Output {
            let db = prepare(&args);
            crate::test_block_on(self(db.param(args.test_path)))
        }
    }

    impl<A, B, Fut> TestFn for fn(A, B) -> Fut
    where
        A: TestParam,
        B: TestParam,
        Fut: Future,
    {
        type Output = Fut::Output;

        fn run_test(self, args: TestArgs) -> Self::Output {
            let db = prepare(&args);
            crate::test_block_on(self(db.param(args.test_path), db.param(args.test_path)))
        }
    }

    impl<A, B, C, Fut> TestFn for fn(A, B, C) -> Fut
    where
        A: TestParam,
        B: TestParam,
        C: TestParam,
        Fut: Future,
    {
        type Output = Fut::Output;

        fn run_test(self, args: TestArgs) -> Self::Output {
            let db = prepare(&args);
            let test = args.test_path;
            crate::test_block_on(self(db.param(test), db.param(test), db.param(test)))
        }
    }
}
