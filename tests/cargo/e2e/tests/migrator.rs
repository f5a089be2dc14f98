//! Migrators built by `kelp::migrate!` applied to SQLite databases: version order, the record of
//! applied migrations, transactions and no-transaction migrations, checksum and missing-version
//! checks before anything is applied, undo, and runners on one database file taking turns.

use std::borrow::Cow;
use std::sync::Barrier;
use std::thread;
use std::time::Duration;

use kelp::migrate::{MigrateError, Migration, MigrationType, Migrator};
use kelp::sqlite::SqliteConnection;
use kelp::testing::TestDatabase;
use kelp::FromRow;
use kelp_e2e::connection;

// 1 simple, 2 reversible, 3 simple without a transaction (VACUUM), 4 reversible.
static MIGRATOR: Migrator = kelp::migrate!("./migrations_applied");

#[derive(Debug, PartialEq, FromRow)]
struct Applied {
    version: i64,
    description: String,
    success: bool,
    checksum: Vec<u8>,
}

fn applied(conn: &SqliteConnection) -> Vec<Applied> {
    kelp::query_as("SELECT version, description, success, checksum FROM _kelp_migrations ORDER BY version")
        .fetch_all(conn)
        .unwrap()
}

fn versions(conn: &SqliteConnection) -> Vec<i64> {
    applied(conn).iter().map(|a| a.version).collect()
}

fn has_table(conn: &SqliteConnection, name: &str) -> bool {
    kelp::query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").bind(name).fetch_optional(conn).unwrap().is_some()
}

fn user_names(conn: &SqliteConnection) -> Vec<String> {
    kelp::query_scalar("SELECT name FROM users ORDER BY id").fetch_all(conn).unwrap()
}

/// A migration written by hand; its checksum is its SQL's bytes, enough to tell versions apart.
fn migration(version: i64, migration_type: MigrationType, sql: &'static str, no_tx: bool) -> Migration {
    Migration {
        version,
        description: Cow::Owned(format!("step {version}")),
        migration_type,
        sql: Cow::Borrowed(sql),
        no_tx,
        checksum: Cow::Owned(sql.as_bytes().to_vec()),
    }
}

fn migrator(migrations: Vec<Migration>) -> Migrator {
    Migrator { migrations: Cow::Owned(migrations), ..Migrator::DEFAULT }
}

#[test]
fn applies_embedded_migrations_in_order_once_and_records_them() {
    let conn = connection();
    MIGRATOR.run(&conn).unwrap();
    let expected: Vec<Applied> = MIGRATOR
        .iter()
        .filter(|m| !m.migration_type.is_down_migration())
        .map(|m| Applied { version: m.version, description: m.description.to_string(), success: true, checksum: m.checksum.to_vec() })
        .collect();
    assert_eq!(applied(&conn), expected);
    assert_eq!(expected.iter().map(|a| a.description.as_str()).collect::<Vec<_>>(), ["create users", "add email", "compact", "seed users"]);
    // Version 4 needs the column of version 2: they ran in order.
    let emails: Vec<Option<String>> = kelp::query_scalar("SELECT email FROM users ORDER BY id").fetch_all(&conn).unwrap();
    assert_eq!(emails, [Some("ada@example.org".to_string()), None]);

    // A second run applies nothing again (the seed would fail on its primary keys).
    MIGRATOR.run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2, 3, 4]);

    // Hand-written migrators are applied in version order whatever their slice's order.
    let conn = connection();
    let steps = migrator(vec![
        migration(2, MigrationType::Simple, "INSERT INTO t VALUES (2);", false),
        migration(1, MigrationType::Simple, "CREATE TABLE t (x INTEGER);", false),
    ]);
    steps.run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2]);
}

#[test]
fn each_migration_has_a_transaction_unless_marked_no_transaction() {
    // Version 3 is VACUUM, which SQLite refuses inside a transaction: it ran without one.
    let conn = connection();
    MIGRATOR.run(&conn).unwrap();
    assert!(MIGRATOR.iter().any(|m| m.version == 3 && m.no_tx));

    // The same SQL without the marker fails, and its transaction leaves nothing behind.
    let vacuum = |no_tx| {
        migrator(vec![
            migration(1, MigrationType::Simple, "CREATE TABLE t (x INTEGER);", false),
            migration(2, MigrationType::Simple, "CREATE TABLE u (x INTEGER); VACUUM;", no_tx),
        ])
    };
    let conn = connection();
    match vacuum(false).run(&conn) {
        Err(MigrateError::Execute { version: 2, source }) => {
            assert!(source.to_string().contains("cannot VACUUM from within a transaction"), "{source}");
        }
        other => panic!("expected migration 2 to fail, got {other:?}"),
    }
    assert_eq!(versions(&conn), [1]);
    assert!(!has_table(&conn, "u"));
    // Marked, or with the whole migrator marked, it runs.
    vacuum(true).run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2]);
    let conn = connection();
    Migrator { no_tx: true, ..vacuum(false) }.run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2]);

    // A migration without a transaction that fails part way stays recorded as not successful;
    // the next run refuses to go on, naming it.
    let partial = migrator(vec![
        migration(1, MigrationType::Simple, "CREATE TABLE t (x INTEGER);", false),
        migration(2, MigrationType::Simple, "CREATE TABLE kept (x INTEGER); INSERT INTO missing VALUES (1);", true),
        migration(3, MigrationType::Simple, "CREATE TABLE later (x INTEGER);", false),
    ]);
    let conn = connection();
    let err = partial.run(&conn).unwrap_err();
    assert!(err.to_string().starts_with("migration 2 failed: "), "{err}");
    assert!(err.to_string().contains("no such table: missing"), "{err}");
    assert!(has_table(&conn, "kept") && !has_table(&conn, "later"));
    assert_eq!(applied(&conn).iter().map(|a| (a.version, a.success)).collect::<Vec<_>>(), [(1, true), (2, false)]);
    let err = partial.run(&conn).unwrap_err();
    assert!(matches!(err, MigrateError::Dirty(2)), "{err:?}");
    assert_eq!(err.to_string(), "migration 2 is partially applied; fix and remove its row from the migrations table");
}

#[test]
fn recorded_migrations_are_checked_before_anything_is_applied() {
    let conn = connection();
    MIGRATOR.run(&conn).unwrap();

    // Migration 2 edited after it was applied, and a new migration 5: the run fails naming 2,
    // and 5 is not applied.
    let mut edited = MIGRATOR.migrations.to_vec();
    for m in edited.iter_mut().filter(|m| m.version == 2) {
        m.checksum.to_mut()[0] ^= 1;
    }
    edited.push(migration(5, MigrationType::Simple, "CREATE TABLE later (x INTEGER);", false));
    let err = migrator(edited).run(&conn).unwrap_err();
    assert!(matches!(err, MigrateError::VersionMismatch(2)), "{err:?}");
    assert_eq!(err.to_string(), "migration 2 was previously applied but has been modified");
    assert!(!has_table(&conn, "later"));
    assert_eq!(versions(&conn), [1, 2, 3, 4]);

    // Applied migrations the migrator no longer has: an error unless `ignore_missing`.
    let fewer = migrator(MIGRATOR.iter().filter(|m| m.version < 3).cloned().collect());
    let err = fewer.run(&conn).unwrap_err();
    assert!(matches!(err, MigrateError::VersionMissing(3)), "{err:?}");
    Migrator { ignore_missing: true, ..fewer }.run(&conn).unwrap();

    // Two migrations of one version (the scan fixture ./migrations has two 4s): refused before the first.
    let conn = connection();
    let err = kelp::migrate!("./migrations").run(&conn).unwrap_err();
    assert_eq!(err.to_string(), "more than one migration has version 4");
    assert!(!has_table(&conn, "users"));
}

#[test]
fn undo_reverts_applied_migrations_down_to_a_target() {
    let conn = connection();
    MIGRATOR.run(&conn).unwrap();
    assert_eq!(user_names(&conn), ["ada", "grace"]);

    // Down to 3: the down migration of 4 removes the seeded users and its record.
    MIGRATOR.undo(&conn, 3).unwrap();
    assert_eq!(versions(&conn), [1, 2, 3]);
    assert!(user_names(&conn).is_empty());

    // Down to 1 would have to undo 3, which has no down migration: nothing is undone.
    let err = MIGRATOR.undo(&conn, 1).unwrap_err();
    assert!(matches!(err, MigrateError::NotReversible(3)), "{err:?}");
    assert_eq!(err.to_string(), "migration 3 cannot be undone: it has no down migration");
    assert_eq!(versions(&conn), [1, 2, 3]);
    kelp::query("SELECT email FROM users").fetch_all(&conn).unwrap();

    // Without 3 applied (a migrator that never had it), 2 and 4 undo newest first, to 1.
    let conn = connection();
    let reversible = migrator(MIGRATOR.iter().filter(|m| m.version != 3).cloned().collect());
    reversible.run(&conn).unwrap();
    reversible.undo(&conn, 1).unwrap();
    assert_eq!(versions(&conn), [1]);
    assert!(kelp::query("SELECT email FROM users").fetch_all(&conn).is_err(), "the email column was dropped");
    // Applying again after the undo works.
    reversible.run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2, 4]);

    // A simple migration cannot be undone; a target at the newest version undoes nothing.
    let simple_first = migrator(vec![migration(1, MigrationType::Simple, "CREATE TABLE t (x INTEGER);", false)]);
    let conn = connection();
    simple_first.run(&conn).unwrap();
    assert!(matches!(simple_first.undo(&conn, 0), Err(MigrateError::NotReversible(1))));
    simple_first.undo(&conn, 1).unwrap();
}

/// A database file of its own, in a directory removed when the value is dropped.
fn database_file(name: &str) -> TestDatabase {
    TestDatabase::create(name).expect("a directory for the database")
}

fn open(db: &TestDatabase) -> SqliteConnection {
    SqliteConnection::open(db.path()).unwrap()
}

#[test]
fn runners_on_one_database_file_take_turns() {
    // Runners with connections of their own start together on a new file: every one succeeds,
    // and each migration (the VACUUM of 3 without a transaction among them) is applied once.
    for round in 0..4 {
        let db = database_file(&format!("migrator.race.{round}"));
        let start = Barrier::new(3);
        let results: Vec<Result<(), MigrateError>> = thread::scope(|s| {
            let runners: Vec<_> = (0..3)
                .map(|_| {
                    s.spawn(|| {
                        let conn = open(&db);
                        start.wait();
                        MIGRATOR.run(&conn)
                    })
                })
                .collect();
            runners.into_iter().map(|r| r.join().unwrap()).collect()
        });
        for result in results {
            result.unwrap_or_else(|e| panic!("round {round}: {e}"));
        }
        let conn = open(&db);
        assert_eq!(applied(&conn).iter().map(|a| (a.version, a.success)).collect::<Vec<_>>(), [(1, true), (2, true), (3, true), (4, true)]);
        assert_eq!(user_names(&conn), ["ada", "grace"]);
    }
}

#[test]
fn a_runner_started_during_a_migration_without_a_transaction_waits_for_it() {
    // Migration 2 runs without a transaction for about a second; a second runner starts once the
    // first has recorded 2 as begun. It waits, finds 2 applied, and does not call it partially
    // applied.
    let slow = migrator(vec![
        migration(1, MigrationType::Simple, "CREATE TABLE t (x INTEGER);", false),
        migration(
            2,
            MigrationType::Simple,
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000) SELECT count(*) FROM c;
             CREATE TABLE u (x INTEGER);",
            true,
        ),
    ]);
    let db = database_file("migrator.slow");
    thread::scope(|s| {
        let first = s.spawn(|| slow.run(&open(&db)));
        let conn = open(&db);
        let begun = || {
            let success = kelp::query_scalar("SELECT success FROM _kelp_migrations WHERE version = 2");
            matches!(success.fetch_optional(&conn), Ok(Some(false)))
        };
        let mut seen = false;
        while !first.is_finished() {
            seen = begun();
            if seen {
                break;
            }
            thread::sleep(Duration::from_millis(1));
        }
        assert!(seen, "the first runner ended before migration 2 was seen begun: {:?}", first.join().unwrap());
        slow.run(&conn).unwrap_or_else(|e| panic!("the second runner: {e}"));
        first.join().unwrap().unwrap_or_else(|e| panic!("the first runner: {e}"));
    });
    let conn = open(&db);
    assert_eq!(applied(&conn).iter().map(|a| (a.version, a.success)).collect::<Vec<_>>(), [(1, true), (2, true)]);
    assert!(has_table(&conn, "u"));
}
