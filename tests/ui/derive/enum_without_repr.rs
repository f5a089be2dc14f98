// An enum with discriminants but without `#[repr(...)]` is stored as its variant names: `Type`
// gives it an `Encode` impl with strings and, with the SQLite driver of the runtime's `sqlite`
// feature, `Decode` and `Type` on SQLite as text, so it reads back from a column. (Without the
// feature it gets no `Decode`: the derive golden files show that output.)
//@ check-pass
use kelp::sqlite::SqliteRow;
use kelp::FromRow as _;

#[derive(Debug, kelp::Type)]
enum Status {
    Active = 1,
    Inactive = 2,
}

#[derive(kelp::FromRow)]
struct Account {
    status: Status,
}

fn read(row: &SqliteRow) {
    let _ = Account::from_row(row);
}

// With `#[repr(i32)]` it is stored as its integer and reads back.
#[derive(Debug, kelp::Type)]
#[repr(i32)]
enum Level {
    Low = 1,
}

#[derive(kelp::FromRow)]
struct Leveled {
    level: Level,
}

fn read_level(row: &SqliteRow) {
    let _ = Leveled::from_row(row);
}
