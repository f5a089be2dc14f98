//! Items that use the names the derives insert, expanded by the real macros and run against the
//! in-memory database: the generated code takes fresh names and behaves as usual. Each item has a
//! module of its own, since a tuple struct named `value` or `row` shadows that name in its scope.

use kelp::mem::{self, MemDb, MemRow, MemValue};
use kelp::FromRow as _;

mod lifetimes {
    #[derive(Debug, PartialEq, kelp::Type)]
    #[kelp(transparent)]
    pub struct Name<'r>(pub &'r str);

    #[derive(Debug, PartialEq, kelp::Encode)]
    pub struct Arg<'q>(pub &'q str);
}

mod type_parameters {
    #[derive(Debug, PartialEq, kelp::Type)]
    #[kelp(transparent)]
    pub struct Wrapped<DB>(pub DB);

    #[derive(Debug, PartialEq, kelp::FromRow)]
    pub struct Pair<R> {
        pub left: R,
        pub right: R,
    }
}

mod locals {
    #[allow(non_camel_case_types)]
    #[derive(Debug, PartialEq, kelp::Decode)]
    pub struct value(pub i64);

    #[allow(non_camel_case_types)]
    #[derive(Debug, PartialEq, kelp::FromRow)]
    pub struct row(pub i64, pub String);

    #[derive(Debug, PartialEq, Default, kelp::FromRow)]
    #[kelp(default)]
    pub struct Locals {
        pub __row: i64,
        pub __default: i64,
    }
}

mod variants {
    #[derive(Debug, PartialEq, kelp::Type)]
    pub enum DB {
        Primary,
        Replica,
    }
}

fn encoded<'q, T: kelp::encode::Encode<'q, MemDb>>(value: &T) -> Vec<MemValue> {
    mem::encode(value).expect("encodes").0
}

#[test]
fn wrappers_with_the_derives_lifetimes_and_parameters() {
    let text = MemValue::Text("ada".into());
    assert_eq!(mem::decode::<lifetimes::Name<'_>>(&text).unwrap(), lifetimes::Name("ada"));
    assert_eq!(encoded(&lifetimes::Name("ada")), vec![text.clone()]);
    assert_eq!(encoded(&lifetimes::Arg("ada")), vec![text]);
    assert_eq!(encoded(&type_parameters::Wrapped(7i64)), vec![MemValue::Int(7)]);
    assert_eq!(
        <type_parameters::Wrapped<i64> as kelp::Type<MemDb>>::type_info(),
        <i64 as kelp::Type<MemDb>>::type_info()
    );
}

#[test]
fn rows_and_locals_named_like_the_generated_ones() {
    let pair = type_parameters::Pair::<i64>::from_row(&MemRow::new().with("left", 1i64).with("right", 2i64)).unwrap();
    assert_eq!(pair, type_parameters::Pair { left: 1, right: 2 });
    assert_eq!(mem::decode::<locals::value>(&MemValue::Int(5)).unwrap(), locals::value(5));
    let by_position = MemRow::new().with("a", 3i64).with("b", "x");
    assert_eq!(locals::row::from_row(&by_position).unwrap(), locals::row(3, "x".into()));
    let named = MemRow::new().with("__row", 8i64);
    assert_eq!(locals::Locals::from_row(&named).unwrap(), locals::Locals { __row: 8, __default: 0 });
}

#[test]
fn an_enum_named_db() {
    assert_eq!(encoded(&variants::DB::Primary), vec![MemValue::Text("Primary".into())]);
    assert_eq!(encoded(&variants::DB::Replica), vec![MemValue::Text("Replica".into())]);
}
