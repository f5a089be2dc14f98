//! `#[kelp::test]` tests on PostgreSQL. Each test gets a database of its own on the server that
//! `DATABASE_URL` names, `_kelp_test_<process>_<n>`, created from a template and dropped when
//! the test ends, also when it panics. The template, `_kelp_tpl_<digest>`, holds the test's
//! migrations, so that they are applied once per set of migrations rather than once per test; a
//! test without migrations is created from `template0`.

use std::sync::atomic::{AtomicU64, Ordering};

use super::{query, PgConnection, PgPool};
use crate::error::Result;
use crate::migrate::Migrator;
use crate::testing::{TestArgs, TestBackend, TestParam};

/// Tests on PostgreSQL.
#[derive(Debug)]
pub struct PgTests;

/// The database of one test, dropped with it.
#[derive(Debug)]
pub struct PgTestDatabase {
    name: String,
    config: tokio_postgres::Config,
    server: PgConnection,
}

/// The advisory lock that keeps two runners from making the same template at once.
const TEMPLATE_LOCK_KEY: i64 = 0x6b65_6c70_7470_6c00; // "kelptpl"

impl PgTestDatabase {
    /// The database's name on the server.
    pub fn name(&self) -> &str {
        &self.name
    }

    /// The settings that connect to it.
    pub fn config(&self) -> &tokio_postgres::Config {
        &self.config
    }

    fn create(args: &TestArgs) -> PgTestDatabase {
        static NEXT: AtomicU64 = AtomicU64::new(0);
        let test = args.test_path;
        let url = std::env::var("DATABASE_URL")
            .unwrap_or_else(|_| panic!("{test}: set DATABASE_URL to the PostgreSQL server that tests make databases on"));
        let base: tokio_postgres::Config =
            url.parse().unwrap_or_else(|e| panic!("{test}: DATABASE_URL is not a PostgreSQL URL: {e}"));
        let server = PgConnection::connect_with(&base)
            .unwrap_or_else(|e| panic!("{test}: cannot connect to the server of DATABASE_URL: {e}"));
        let template = match &args.migrator {
            Some(migrator) => template_for(&server, &base, migrator, test),
            None => "template0".to_owned(),
        };
        let name = format!("_kelp_test_{}_{}", std::process::id(), NEXT.fetch_add(1, Ordering::Relaxed));
        // Left behind by an earlier process of the same id that was killed.
        let _ = server.execute_batch(&format!("DROP DATABASE IF EXISTS {name} WITH (FORCE)"));
        server
            .execute_batch(&format!("CREATE DATABASE {name} TEMPLATE {template}"))
            .unwrap_or_else(|e| panic!("{test}: cannot create the test database {name}: {e}"));
        let mut config = base.clone();
        config.dbname(&name);
        PgTestDatabase { name, config, server }
    }

    /// Loads the test's fixtures in order.
    fn load_fixtures(&self, args: &TestArgs) {
        let test = args.test_path;
        if args.fixtures.is_empty() {
            return;
        }
        let conn = PgConnection::connect_with(&self.config)
            .unwrap_or_else(|e| panic!("{test}: cannot connect to the test database {}: {e}", self.name));
        for fixture in &args.fixtures {
            if let Err(e) = conn.execute_batch(fixture.contents) {
                let message = match &e {
                    crate::Error::Database(inner) => inner.to_string(),
                    other => other.to_string(),
                };
                panic!("{test}: fixture {} failed: {message}", fixture.path);
            }
        }
    }
}

impl Drop for PgTestDatabase {
    fn drop(&mut self) {
        // FORCE ends the test's own connections that are still open.
        let _ = self.server.execute_batch(&format!("DROP DATABASE IF EXISTS {} WITH (FORCE)", self.name));
    }
}

/// The name of the template holding `migrator`'s migrations, made if it is not there yet (or
/// was left half made by a runner that died).
fn template_for(server: &PgConnection, base: &tokio_postgres::Config, migrator: &Migrator, test: &str) -> String {
    let name = format!("_kelp_tpl_{:016x}", digest(migrator));
    let fail = |what: &str, e: &dyn std::fmt::Display| -> ! { panic!("{test}: {what} the template database {name}: {e}") };
    query("SELECT pg_advisory_lock($1)").bind(TEMPLATE_LOCK_KEY).execute(server).unwrap_or_else(|e| fail("cannot lock", &e));
    let made = super::query_scalar::<bool>("SELECT datistemplate FROM pg_database WHERE datname = $1")
        .bind(name.as_str())
        .fetch_optional(server);
    let result = (|| -> Result<(), String> {
        match made.map_err(|e| e.to_string())? {
            Some(true) => return Ok(()),
            Some(false) => server.execute_batch(&format!("DROP DATABASE {name} WITH (FORCE)")).map_err(|e| e.to_string())?,
            None => {}
        }
        server.execute_batch(&format!("CREATE DATABASE {name} TEMPLATE template0")).map_err(|e| e.to_string())?;
        let mut config = base.clone();
        config.dbname(&name);
        {
            let conn = PgConnection::connect_with(&config).map_err(|e| e.to_string())?;
            migrator.run(&conn).map_err(|e| format!("applying the migrations failed: {e}"))?;
        }
        server.execute_batch(&format!("ALTER DATABASE {name} IS_TEMPLATE true")).map_err(|e| e.to_string())
    })();
    let _ = query("SELECT pg_advisory_unlock($1)").bind(TEMPLATE_LOCK_KEY).execute(server);
    result.unwrap_or_else(|e| fail("cannot make", &e));
    name
}

/// A digest of the migrations (FNV-1a over versions and checksums), which names their template.
fn digest(migrator: &Migrator) -> u64 {
    let mut hash: u64 = 0xcbf2_9ce4_8422_2325;
    let mut add = |bytes: &[u8]| {
        for b in bytes {
            hash = (hash ^ u64::from(*b)).wrapping_mul(0x0100_0000_01b3);
        }
    };
    add(&[u8::from(migrator.no_tx), u8::from(migrator.ignore_missing)]);
    for m in migrator.iter() {
        add(&m.version.to_le_bytes());
        add(&[m.migration_type as u8]);
        add(&m.checksum);
    }
    hash
}

impl TestBackend for PgTests {
    type Database = PgTestDatabase;

    fn prepare(args: &TestArgs) -> PgTestDatabase {
        let db = PgTestDatabase::create(args);
        db.load_fixtures(args);
        db
    }
}

/// A connection of its own to the test's database.
impl TestParam for PgConnection {
    type Backend = PgTests;

    fn from_test_database(db: &PgTestDatabase) -> Result<Self> {
        PgConnection::connect_with(&db.config)
    }
}

/// A pool of connections to the test's database.
impl TestParam for PgPool {
    type Backend = PgTests;

    fn from_test_database(db: &PgTestDatabase) -> Result<Self> {
        PgPool::connect_with(&db.config)
    }
}
