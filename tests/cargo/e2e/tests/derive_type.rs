//! `#[derive(Encode)]`, `#[derive(Decode)]` and `#[derive(Type)]` expanded by the real macros,
//! compiled by rustc and run against SQLite: values bound as arguments, stored and read back.

use kelp::mem::MemDb;
use kelp::sqlite::{Sqlite, SqliteTypeInfo, SqliteValue};
use kelp::{Decode, Encode, Row as _, Type};
use kelp_e2e::{decode, stored, stored_row};
#[derive(Debug, PartialEq, Type)]
#[kelp(transparent)]
struct Meters(f64);

// Without `#[kelp(transparent)]`, `Type` emits only Encode and Decode.
#[derive(Debug, PartialEq, Type)]
struct UserId(pub i64);

#[derive(Debug, PartialEq, Encode, Decode)]
struct Label<'a>(&'a str);

#[derive(Debug, PartialEq, Type)]
#[kelp(transparent, type_name = "wrapped", no_pg_array)]
struct Wrapper<T>(T)
where
    T: Clone;

#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[repr(i32)]
enum Status {
    Active = 1,
    Inactive = 2,
    Banned = (1 << 4) + 4, // a discriminant with an expression: 20
}

#[derive(Debug, PartialEq, Clone, Copy, Encode, Decode)]
#[repr(i64)]
enum Level {
    Low = -1,
    High = i64::MAX,
}

#[derive(Debug, Type)]
#[kelp(rename_all = "snake_case")]
enum Mood {
    HappyDay,
    #[kelp(rename = "meh")]
    SoSo,
    #[allow(non_camel_case_types)]
    r#type,
}

#[allow(non_camel_case_types)]
#[derive(Debug, Encode)]
enum Keyword {
    r#match,
    Ünïcödé,
}

fn text(s: &str) -> SqliteValue {
    SqliteValue::Text(s.into())
}

#[test]
fn transparent_wrappers_round_trip() {
    assert_eq!(stored(Meters(2.5)), SqliteValue::Real(2.5));
    assert_eq!(stored_row(Meters(2.5)).try_get::<Meters, _>("v").unwrap(), Meters(2.5));
    assert_eq!(<Meters as kelp::Type<Sqlite>>::type_info(), SqliteTypeInfo::Real);
    assert!(<Meters as kelp::Type<Sqlite>>::compatible(&SqliteTypeInfo::Integer));
    assert_eq!(kelp::encode::Encode::<Sqlite>::size_hint(&Meters(1.0)), 8);

    // Without `transparent` there is no Type: the value is read without the type check.
    assert_eq!(stored(UserId(42)), SqliteValue::Integer(42));
    assert_eq!(stored_row(UserId(42)).try_get_unchecked::<UserId, _>("v").unwrap(), UserId(42));

    // A borrowed `&str` is bound without a copy and read back borrowed from the row.
    let row = stored_row(Label("tag"));
    assert_eq!(row.try_get_unchecked::<Label<'_>, _>("v").unwrap(), Label("tag"));
    assert_eq!(kelp::encode::Encode::<Sqlite>::size_hint(&Label("four")), 4);

    assert_eq!(stored(Wrapper(String::from("x"))), text("x"));
    assert_eq!(stored_row(Wrapper(String::from("x"))).try_get::<Wrapper<String>, _>("v").unwrap(), Wrapper("x".into()));
    assert_eq!(<Wrapper<i64> as kelp::Type<Sqlite>>::type_info(), SqliteTypeInfo::Integer);
    assert_eq!(stored(Wrapper(None::<i64>)), SqliteValue::Null);

    // A decode error of the wrapped type comes through unchanged.
    let err = decode::<Meters>(&text("far")).unwrap_err();
    assert_eq!(err.to_string(), "expected REAL, found TEXT");
}

#[test]
fn integer_enums_round_trip() {
    for status in [Status::Active, Status::Inactive, Status::Banned] {
        assert_eq!(stored(status), SqliteValue::Integer(status as i64));
        assert_eq!(stored_row(status).try_get::<Status, _>("v").unwrap(), status);
    }
    assert_eq!(stored(Status::Banned), SqliteValue::Integer(20));
    assert_eq!(<Status as kelp::Type<Sqlite>>::type_info(), SqliteTypeInfo::Integer);
    assert_eq!(kelp::encode::Encode::<Sqlite>::size_hint(&Status::Active), 4);

    for level in [Level::Low, Level::High] {
        assert_eq!(stored_row(level).try_get_unchecked::<Level, _>("v").unwrap(), level);
    }
}

// The boxed `kelp::Error::Decode` the generated fallback arm returns, and its inner text.
fn invalid_value_text(err: &kelp::error::BoxDynError) -> String {
    match err.downcast_ref::<kelp::Error>() {
        Some(kelp::Error::Decode(inner)) => inner.to_string(),
        other => panic!("expected kelp::Error::Decode, got {other:?}"),
    }
}

#[test]
fn integer_enum_rejects_values_without_a_variant() {
    let err = decode::<Status>(&SqliteValue::Integer(3)).unwrap_err();
    assert_eq!(invalid_value_text(&err), "invalid value 3 for enum Status");
    let err = decode::<Level>(&SqliteValue::Integer(-7)).unwrap_err();
    assert_eq!(invalid_value_text(&err), "invalid value -7 for enum Level");
    // A value that is no integer at all fails in the `repr` decoder, before the match.
    let err = decode::<Status>(&text("1")).unwrap_err();
    assert!(err.downcast_ref::<kelp::Error>().is_none(), "{err}");
    assert_eq!(err.to_string(), "expected INTEGER, found TEXT");
    let err = decode::<Status>(&SqliteValue::Null).unwrap_err();
    assert_eq!(err.to_string(), "unexpected NULL; try decoding as an `Option`");
    // Outside i32: the i32 decoder's own error.
    assert!(decode::<Status>(&SqliteValue::Integer(1 << 40)).is_err());
    // Read from a row, the column is named.
    match stored_row(4i64).try_get::<Status, _>("v") {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "v");
            assert_eq!(invalid_value_text(&source), "invalid value 4 for enum Status");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }
}

#[test]
fn string_enums_encode_their_variant_strings() {
    assert_eq!(stored(Mood::HappyDay), text("happy_day"));
    assert_eq!(stored(Mood::SoSo), text("meh"));
    assert_eq!(stored(Mood::r#type), text("r_type"));
    assert_eq!(stored(Keyword::r#match), text("r#match"));
    assert_eq!(stored(Keyword::Ünïcödé), text("Ünïcödé"));
    assert_eq!(kelp::encode::Encode::<Sqlite>::size_hint(&Mood::HappyDay), "happy_day".len());
}

// Derived impls serve as bounds of generic code over any database: SQLite and the in-memory one,
// a second database that SQLite cannot stand in for.
fn bindable<'q, DB: kelp::Database, T: kelp::encode::Encode<'q, DB> + kelp::decode::Decode<'q, DB>>() {}

#[test]
fn derived_impls_are_generic_over_the_database() {
    bindable::<MemDb, Meters>();
    bindable::<MemDb, Status>();
    bindable::<MemDb, Wrapper<bool>>();
    bindable::<Sqlite, Meters>();
    bindable::<Sqlite, Status>();
    bindable::<Sqlite, Wrapper<bool>>();
    // Each database's own type information comes through the same derived impl.
    assert_eq!(<Wrapper<bool> as Type<MemDb>>::type_info(), kelp::mem::MemType::Bool);
    assert_eq!(<Wrapper<bool> as Type<Sqlite>>::type_info(), SqliteTypeInfo::Integer);
}
