// Errors the compiler finds in generated code point into the user's item.
use kelp::sqlite::{Sqlite, SqliteRow};
use kelp::FromRow as _;

// Integer-backed enum variants with fields: the generated `as` casts are rejected.
#[derive(kelp::Encode)]
#[repr(i32)]
enum Shape { Circle(i32) } //~ ERROR expected unit struct, unit variant or constant, found tuple variant `Shape::Circle`

// Without `#[kelp(transparent)]`, `Type` emits only `Encode` and `Decode`.
#[derive(kelp::Type)]
struct Meters(f64);

fn type_of_meters() {
    let _ = <Meters as kelp::Type<Sqlite>>::type_info(); //~ ERROR the trait bound `Meters: kelp::Type<Sqlite>` is not satisfied
}

// `Type` already emits `Encode`: deriving both conflicts.
#[derive(kelp::Type, kelp::Encode)] //~ ERROR conflicting implementations of trait `kelp::Encode<'_, _>` for type `Feet`
#[kelp(transparent)]
struct Feet(f64);

// A field type the database cannot decode: the impl exists, but its bounds do not hold.
#[derive(kelp::FromRow)]
struct Elapsed {
    took: std::time::Duration,
}

fn read_elapsed(row: &SqliteRow) {
    let _ = Elapsed::from_row(row); //~ ERROR the function or associated item `from_row` exists for struct `Elapsed`, but its trait bounds were not satisfied @ from_row
}
