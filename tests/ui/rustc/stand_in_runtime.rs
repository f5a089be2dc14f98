//@ check-pass
// The stand-in runtime is visible to every case as `kelp`.
use kelp::sqlite::SqliteRow;
use kelp::Row as _;

fn first_id(row: &SqliteRow) -> kelp::Result<i64> {
    row.try_get("id")
}

static MIGRATOR: kelp::migrate::Migrator = kelp::migrate::Migrator::DEFAULT;

#[test]
fn reads() {
    let db = kelp::SqliteConnection::open_in_memory().unwrap();
    assert_eq!(first_id(&kelp::query("SELECT 1 AS id").fetch_one(&db).unwrap()).unwrap(), 1);
    assert!(MIGRATOR.migrations.is_empty());
}
