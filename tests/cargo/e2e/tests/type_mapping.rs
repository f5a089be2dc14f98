//! `#[derive(Encode)]`, `#[derive(Decode)]` and `#[derive(Type)]`, compiled by rustc and run
//! against the in-memory database.

use kelp::mem::{self, MemDb, MemType, MemValue};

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

fn type_of<T: kelp::Type<MemDb> + ?Sized>() -> MemType {
    T::type_info()
}

fn encoded<'q, T: kelp::Encode<'q, MemDb>>(value: &T) -> Vec<MemValue> {
    mem::encode(value).expect("encode").0
}

#[test]
fn transparent_wrappers_delegate_to_their_field() {
    assert_eq!(encoded(&Meters(2.5)), vec![MemValue::Float(2.5)]);
    assert_eq!(mem::decode::<Meters>(&MemValue::Float(2.5)).unwrap(), Meters(2.5));
    assert_eq!(type_of::<Meters>(), MemType::Float);
    assert!(<Meters as kelp::Type<MemDb>>::compatible(&MemType::Float));
    assert!(!<Meters as kelp::Type<MemDb>>::compatible(&MemType::Int));

    assert_eq!(encoded(&Id(5i64)), vec![MemValue::Int(5)]);
    assert_eq!(mem::decode::<Id<String>>(&MemValue::Text("x".into())).unwrap(), Id("x".to_string()));
    assert_eq!(encoded(&Tagged(true)), vec![MemValue::Bool(true)]);
    assert_eq!(mem::decode::<Name>(&MemValue::Text("ada".into())).unwrap(), Name("ada"));
    assert_eq!(type_of::<Name>(), MemType::Text);

    let err = mem::decode::<Meters>(&MemValue::Text("far".into())).unwrap_err();
    assert!(err.to_string().contains("expected a float"), "{err}");
}

#[test]
fn integer_backed_enums_map_variants_to_their_values() {
    assert_eq!(encoded(&Status::Active), vec![MemValue::Int(1)]);
    assert_eq!(encoded(&Status::Inactive), vec![MemValue::Int(2)]);
    assert_eq!(mem::decode::<Status>(&MemValue::Int(2)).unwrap(), Status::Inactive);
    assert_eq!(type_of::<Status>(), MemType::Int);
    assert_eq!(encoded(&Big::Large), vec![MemValue::Int(1 << 40)]);
    assert_eq!(mem::decode::<Big>(&MemValue::Int(-1)).unwrap(), Big::Small);

    for (stored, message) in [(3, "invalid value 3 for enum Status"), (-7, "invalid value -7 for enum Status")] {
        let err = mem::decode::<Status>(&MemValue::Int(stored)).unwrap_err();
        assert!(err.to_string().ends_with(message), "{err}");
        assert!(matches!(err.downcast_ref::<kelp::Error>(), Some(kelp::Error::Decode(_))));
    }
    // The repr type's own decode error comes through unchanged.
    let err = mem::decode::<Status>(&MemValue::Int(1 << 40)).unwrap_err();
    assert!(err.downcast_ref::<std::num::TryFromIntError>().is_some(), "{err}");
}

#[test]
fn string_backed_enums_encode_their_variant_strings() {
    let text = |s: &str| vec![MemValue::Text(s.into())];
    assert_eq!(encoded(&Mood::HappyDay), text("happy_day"));
    assert_eq!(encoded(&Mood::SoSo), text("meh"));
    assert_eq!(encoded(&Mood::r#type), text("r_type"));
    assert_eq!(encoded(&Plain::HappyDay), text("HappyDay"));
    assert_eq!(encoded(&Plain::r#type), text("r#type"));
    assert_eq!(kelp::Encode::<MemDb>::size_hint(&Mood::SoSo), 3);
}
