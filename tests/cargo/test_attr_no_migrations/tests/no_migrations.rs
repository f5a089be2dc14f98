//! `#[kelp::test]` in a package whose root has no `migrations` directory: the test gets no
//! migrator unless it names one.

use kelp::testing::TestDb;

#[kelp::test]
async fn parameters_without_arguments_get_no_migrator(db: TestDb) {
    assert_eq!(db.test_path(), "no_migrations::parameters_without_arguments_get_no_migrator");
    assert!(db.migrator().is_none());
    assert!(db.fixtures().is_empty());
}

#[kelp::test]
fn plain_test_still_runs() -> Result<(), std::fmt::Error> {
    Ok(())
}
