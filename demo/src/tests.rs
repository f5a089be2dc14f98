//! `#[kelp::test]`: tests that receive the demo's embedded migrations and an SQL fixture
//! (`cargo test -p demo`, also run by `./demo-run`).

use kelp::testing::TestDb;

#[kelp::test]
fn plain_test() {
    let sum: i64 = [1, 2, 3].iter().sum();
    assert_eq!(sum, 6);
}

#[kelp::test(fixtures("sample_users"))]
async fn migrations_and_fixtures_reach_the_test(db: TestDb) {
    let migrator = db.migrator().expect("the demo's ./migrations directory");
    let versions: Vec<i64> = migrator.iter().map(|m| m.version).collect();
    assert_eq!(versions.first(), Some(&1));
    assert_eq!(versions.last(), Some(&3));
    let fixture = &db.fixtures()[0];
    assert_eq!(fixture.path, "fixtures/sample_users.sql");
    assert!(fixture.contents.starts_with("INSERT INTO users"));
}

#[kelp::test(migrations = false)]
async fn without_migrations(db: TestDb) {
    assert!(db.migrator().is_none());
}
