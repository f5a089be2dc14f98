//! `#[derive(Encode)]`, `#[derive(Decode)]` and `#[derive(Type)]`, compiled by rustc and run
//! against SQLite: what SQLite stores for each argument, and what reads back.

use kelp::sqlite::{Sqlite, SqliteTypeInfo, SqliteValue};
use kelp::Row as _;
use kelp_e2e::{decode, stored, stored_row};

#[derive(Debug, PartialEq, kelp::Type)]
#[kelp(transparent)]
struct Meters(f64);

#[derive(Debug, PartialEq, kelp::Encode, kelp::Decode)]
struct Id<T>(T);

#[derive(Debug, PartialEq, kelp::Encode, kelp::Decode)]
struct Tagged<T>(T)
where
    T: Clone;

#[derive(Debug, PartialEq, kelp::Type)]
#[kelp(transparent)]
struct Name<'a>(&'a str);

#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[repr(i32)]
enum Status {
    Active = 1,
    Inactive = 2,
}

#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[repr(i64)]
enum Big {
    Small = -1,
    Large = 1 << 40,
}

#[derive(Debug, kelp::Type)]
#[kelp(rename_all = "snake_case")]
#[allow(non_camel_case_types)]
enum Mood {
    HappyDay,
    #[kelp(rename = "meh")]
    SoSo,
    r#type,
}

#[derive(kelp::Encode)]
#[allow(non_camel_case_types)]
enum Plain {
    HappyDay,
    r#type,
}

fn type_of<T: kelp::Type<Sqlite> + ?Sized>() -> SqliteTypeInfo {
    T::type_info()
}

fn text(s: &str) -> SqliteValue {
    SqliteValue::Text(s.into())
}

#[test]
fn transparent_wrappers_delegate_to_their_field() {
    assert_eq!(stored(Meters(2.5)), SqliteValue::Real(2.5));
    assert_eq!(stored_row(Meters(2.5)).try_get::<Meters, _>("v").unwrap(), Meters(2.5));
    assert_eq!(type_of::<Meters>(), SqliteTypeInfo::Real);
    assert!(<Meters as kelp::Type<Sqlite>>::compatible(&SqliteTypeInfo::Real));
    assert!(!<Meters as kelp::Type<Sqlite>>::compatible(&SqliteTypeInfo::Text));

    assert_eq!(stored(Id(5i64)), SqliteValue::Integer(5));
    assert_eq!(decode::<Id<String>>(&text("x")).unwrap(), Id("x".to_string()));
    assert_eq!(stored(Tagged(true)), SqliteValue::Integer(1));
    assert_eq!(stored_row(Name("ada")).try_get::<Name, _>("v").unwrap(), Name("ada"));
    assert_eq!(type_of::<Name>(), SqliteTypeInfo::Text);

    let err = decode::<Meters>(&text("far")).unwrap_err();
    assert_eq!(err.to_string(), "expected REAL, found TEXT");
}

#[test]
fn integer_backed_enums_map_variants_to_their_values() {
    assert_eq!(stored(Status::Active), SqliteValue::Integer(1));
    assert_eq!(stored(Status::Inactive), SqliteValue::Integer(2));
    assert_eq!(stored_row(Status::Inactive).try_get::<Status, _>("v").unwrap(), Status::Inactive);
    assert_eq!(type_of::<Status>(), SqliteTypeInfo::Integer);
    assert_eq!(stored(Big::Large), SqliteValue::Integer(1 << 40));
    assert_eq!(stored_row(Big::Small).try_get::<Big, _>("v").unwrap(), Big::Small);

    for (stored, message) in [(3, "invalid value 3 for enum Status"), (-7, "invalid value -7 for enum Status")] {
        let err = decode::<Status>(&SqliteValue::Integer(stored)).unwrap_err();
        assert!(err.to_string().ends_with(message), "{err}");
        assert!(matches!(err.downcast_ref::<kelp::Error>(), Some(kelp::Error::Decode(_))));
    }
    // The repr type's own decode error comes through unchanged.
    let err = decode::<Status>(&SqliteValue::Integer(1 << 40)).unwrap_err();
    assert!(err.downcast_ref::<std::num::TryFromIntError>().is_some(), "{err}");
}

#[test]
fn string_backed_enums_encode_their_variant_strings() {
    assert_eq!(stored(Mood::HappyDay), text("happy_day"));
    assert_eq!(stored(Mood::SoSo), text("meh"));
    assert_eq!(stored(Mood::r#type), text("r_type"));
    assert_eq!(stored(Plain::HappyDay), text("HappyDay"));
    assert_eq!(stored(Plain::r#type), text("r#type"));
    assert_eq!(kelp::Encode::<Sqlite>::size_hint(&Mood::SoSo), 3);
}
