//! The migrator on PostgreSQL: applied in order and recorded, undone, checked before anything is
//! applied, and runners on one database taking turns through the advisory lock.

use std::sync::Barrier;
use std::thread;

use kelp::migrate::{MigrateError, Migrator};
use kelp::postgres::{self, PgConnection};
use kelp_postgres::connection;

static MIGRATOR: Migrator = kelp::migrate!("./migrations");

fn versions(conn: &PgConnection) -> Vec<i64> {
    postgres::query_scalar("SELECT version FROM _kelp_migrations WHERE success ORDER BY version").fetch_all(conn).unwrap()
}

#[test]
fn run_record_and_undo() {
    let conn = connection("migrator_run");
    MIGRATOR.run(&conn).unwrap();
    assert_eq!(versions(&conn), [1, 2]);
    // Applying again does nothing.
    MIGRATOR.run(&conn).unwrap();
    postgres::query("INSERT INTO users (name) VALUES ($1)").bind("x").execute(&conn).unwrap();
    MIGRATOR.undo(&conn, 1).unwrap();
    assert_eq!(versions(&conn), [1]);
    let posts: Option<String> = postgres::query_scalar("SELECT to_regclass('posts')::text").fetch_one(&conn).unwrap();
    assert_eq!(posts, None);
    // A changed migration is refused before anything runs.
    postgres::query("UPDATE _kelp_migrations SET checksum = '\\x00' WHERE version = 1").execute(&conn).unwrap();
    assert!(matches!(MIGRATOR.run(&conn), Err(MigrateError::VersionMismatch(1))));
}

// Many runners at once on one database: each migration is applied exactly once.
#[test]
fn runners_take_turns() {
    let schema = "migrator_turns";
    drop(connection(schema));
    let barrier = Barrier::new(6);
    thread::scope(|s| {
        for _ in 0..6 {
            s.spawn(|| {
                let conn = PgConnection::connect(&kelp_postgres::url()).unwrap();
                conn.execute_batch(&format!("SET search_path = {schema}")).unwrap();
                barrier.wait();
                MIGRATOR.run(&conn).unwrap();
            });
        }
    });
    let conn = PgConnection::connect(&kelp_postgres::url()).unwrap();
    conn.execute_batch(&format!("SET search_path = {schema}")).unwrap();
    assert_eq!(versions(&conn), [1, 2]);
}
