//! `#[derive(Encode)]`, `#[derive(Decode)]` and `#[derive(Type)]` expanded by the real macros,
//! compiled by rustc and run against the in-memory database.

use kelp::mem::{self, MemDb, MemType, MemValue};
use kelp::{Decode, Encode, Type};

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

fn encoded<'q, T: kelp::encode::Encode<'q, MemDb>>(value: &T) -> Vec<MemValue> {
    mem::encode(value).expect("encodes").0
}

#[test]
fn transparent_wrappers_round_trip() {
    let values = encoded(&Meters(2.5));
    assert_eq!(values, vec![MemValue::Float(2.5)]);
    assert_eq!(mem::decode::<Meters>(&values[0]).unwrap(), Meters(2.5));
    assert_eq!(<Meters as kelp::Type<MemDb>>::type_info(), MemType::Float);
    assert!(<Meters as kelp::Type<MemDb>>::compatible(&MemType::Float));
    assert_eq!(kelp::encode::Encode::<MemDb>::size_hint(&Meters(1.0)), 8);

    let values = encoded(&UserId(42));
    assert_eq!(values, vec![MemValue::Int(42)]);
    assert_eq!(mem::decode::<UserId>(&values[0]).unwrap(), UserId(42));

    let values = encoded(&Label("tag"));
    assert_eq!(mem::decode::<Label<'_>>(&values[0]).unwrap(), Label("tag"));
    assert_eq!(kelp::encode::Encode::<MemDb>::size_hint(&Label("four")), 4);

    let values = encoded(&Wrapper(String::from("x")));
    assert_eq!(values, vec![MemValue::Text("x".into())]);
    assert_eq!(mem::decode::<Wrapper<String>>(&values[0]).unwrap(), Wrapper("x".into()));
    assert_eq!(<Wrapper<i64> as kelp::Type<MemDb>>::type_info(), MemType::Int);

    // A decode error of the wrapped type comes through unchanged.
    let err = mem::decode::<Meters>(&MemValue::Text("far".into())).unwrap_err();
    assert!(err.to_string().contains("expected a float"), "{err}");
}

#[test]
fn integer_enums_round_trip() {
    for status in [Status::Active, Status::Inactive, Status::Banned] {
        let values = encoded(&status);
        assert_eq!(values, vec![MemValue::Int(status as i64)]);
        assert_eq!(mem::decode::<Status>(&values[0]).unwrap(), status);
    }
    assert_eq!(encoded(&Status::Banned), vec![MemValue::Int(20)]);
    assert_eq!(<Status as kelp::Type<MemDb>>::type_info(), MemType::Int);
    assert_eq!(kelp::encode::Encode::<MemDb>::size_hint(&Status::Active), 4);

    for level in [Level::Low, Level::High] {
        let values = encoded(&level);
        assert_eq!(mem::decode::<Level>(&values[0]).unwrap(), level);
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
    let err = mem::decode::<Status>(&MemValue::Int(3)).unwrap_err();
    assert_eq!(invalid_value_text(&err), "invalid value 3 for enum Status");
    let err = mem::decode::<Level>(&MemValue::Int(-7)).unwrap_err();
    assert_eq!(invalid_value_text(&err), "invalid value -7 for enum Level");
    // A value that is no integer at all fails in the `repr` decoder, before the match.
    let err = mem::decode::<Status>(&MemValue::Text("1".into())).unwrap_err();
    assert!(err.downcast_ref::<kelp::Error>().is_none(), "{err}");
    // Outside i32: the i32 decoder's own error.
    assert!(mem::decode::<Status>(&MemValue::Int(1 << 40)).is_err());
}

#[test]
fn string_enums_encode_their_variant_strings() {
    let text = |s: &str| vec![MemValue::Text(s.into())];
    assert_eq!(encoded(&Mood::HappyDay), text("happy_day"));
    assert_eq!(encoded(&Mood::SoSo), text("meh"));
    assert_eq!(encoded(&Mood::r#type), text("r_type"));
    assert_eq!(encoded(&Keyword::r#match), text("r#match"));
    assert_eq!(encoded(&Keyword::Ünïcödé), text("Ünïcödé"));
    assert_eq!(kelp::encode::Encode::<MemDb>::size_hint(&Mood::HappyDay), "happy_day".len());
}

// Derived impls serve as bounds of generic code over any database.
fn bindable<'q, DB: kelp::Database, T: kelp::encode::Encode<'q, DB> + kelp::decode::Decode<'q, DB>>() {}

#[test]
fn derived_impls_are_generic_over_the_database() {
    bindable::<MemDb, Meters>();
    bindable::<MemDb, Status>();
    bindable::<MemDb, Wrapper<bool>>();
}
