// The user's tokens keep their spans through the expansion, and a migrator path written in a
// string points at that string.
use kelp::sqlite::SqliteConnection;

#[kelp::test(migrator = "crate::NO_SUCH_MIGRATOR")] //~ ERROR cannot find value `NO_SUCH_MIGRATOR` in the crate root @ "crate::NO_SUCH_MIGRATOR"
async fn unknown_migrator(_db: SqliteConnection) {}

#[kelp::test]
async fn body(_db: SqliteConnection) {
    let _x: i32 = "one"; //~ ERROR mismatched types @ "one"
}

#[kelp::test]
fn plain_body() {
    let _x: i32 = "two"; //~ ERROR mismatched types @ "two"
}
