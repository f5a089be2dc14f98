//! `#[kelp::test]`: tests that each get a SQLite database of their own, with the demo's
//! migrations and an SQL fixture applied (`cargo test -p demo`, also run by `./demo-run`).

use kelp::sqlite::SqliteConnection;

use crate::rows::{Plan, Status, User};

#[kelp::test]
fn plain_test() {
    let sum: i64 = [1, 2, 3].iter().sum();
    assert_eq!(sum, 6);
}

#[kelp::test(fixtures("sample_users"))]
async fn migrations_and_fixtures_reach_the_test(db: SqliteConnection) -> kelp::Result<()> {
    let versions: Vec<i64> = kelp::query_scalar("select version from _kelp_migrations order by version").fetch_all(&db)?;
    assert_eq!(versions, [1, 2, 3, 4, 5, 6]);
    let users: Vec<User> = kelp::query_as("select * from users order by id").fetch_all(&db)?;
    let read: Vec<(&str, Status, Plan)> = users.iter().map(|u| (u.name.as_str(), u.status, u.plan)).collect();
    assert_eq!(read, [("Ada", Status::Active, Plan::FreeTier), ("Grace", Status::Active, Plan::FreeTier)]);
    Ok(())
}

#[kelp::test(migrations = false)]
async fn without_migrations(db: SqliteConnection) {
    let tables: Vec<String> = kelp::query_scalar("select name from sqlite_master").fetch_all(&db).unwrap();
    assert!(tables.is_empty());
}
