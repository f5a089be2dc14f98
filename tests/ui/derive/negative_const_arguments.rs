//@ check-pass
// A negative literal as a const generic argument, in every place a derive reads a type.
use kelp::sqlite::{Sqlite, SqliteRow};

#[derive(Debug, Default, PartialEq)]
pub struct Level<const N: i32>;

#[derive(kelp::FromRow)]
pub struct Reading {
    pub id: i64,
    #[kelp(skip)]
    pub floor: Option<Level<-1>>,
}

#[derive(kelp::FromRow)]
pub struct Tagged<T = Level<-1>>
where
    Level<-1>: Default,
    T: Default,
{
    pub id: i64,
    #[kelp(skip)]
    pub tag: T,
}

#[derive(kelp::Type)]
#[kelp(transparent)]
pub struct Meters<const N: i32 = -1>(f64);

#[test]
fn reads_negative_const_arguments() {
    use kelp::FromRow as _;
    let db = kelp::SqliteConnection::open_in_memory().unwrap();
    let row: SqliteRow = kelp::query("SELECT 1 AS id").fetch_one(&db).unwrap();
    let reading = Reading::from_row(&row).unwrap();
    assert_eq!(reading.floor, None);
    let tagged: Tagged = Tagged::from_row(&row).unwrap();
    assert_eq!((tagged.id, tagged.tag), (1, Level::<-1>));
    let _ = <Meters as kelp::Type<Sqlite>>::type_info();
}
