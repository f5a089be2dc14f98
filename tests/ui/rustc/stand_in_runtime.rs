//@ check-pass
// The stand-in runtime is visible to every case as `kelp`.
use kelp::mem::MemRow;
use kelp::Row as _;

fn first_id(row: &MemRow) -> kelp::Result<i64> {
    row.try_get("id")
}

static MIGRATOR: kelp::migrate::Migrator = kelp::migrate::Migrator::DEFAULT;

#[test]
fn reads() {
    assert_eq!(first_id(&MemRow::new().with("id", 1i64)).unwrap(), 1);
    assert!(MIGRATOR.migrations.is_empty());
}
