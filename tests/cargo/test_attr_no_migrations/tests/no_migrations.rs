//! `#[kelp::test]` in a package whose root has no `migrations` directory: the test's database
//! gets no migrations unless the test names some.

use kelp::sqlite::SqliteConnection;

#[kelp::test]
async fn parameters_without_arguments_get_no_migrations(db: SqliteConnection) {
    let file = db.path().unwrap().file_name().unwrap().to_owned();
    assert_eq!(file, "no_migrations.parameters_without_arguments_get_no_migrations.sqlite");
    let tables: Vec<String> = kelp::query_scalar("SELECT name FROM sqlite_master").fetch_all(&db).unwrap();
    assert!(tables.is_empty(), "{tables:?}");
}

#[kelp::test]
fn plain_test_still_runs() -> Result<(), std::fmt::Error> {
    Ok(())
}
