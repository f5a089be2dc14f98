//! Items that use the names the derives insert, expanded by the real macros and run against
//! SQLite: the generated code takes fresh names and behaves as usual. Each item has a
//! module of its own, since a tuple struct named `value` or `row` shadows that name in its scope.

use kelp::sqlite::{Sqlite, SqliteValue};
use kelp::FromRow as _;
use kelp::Row as _;
use kelp_e2e::{decode, stored, stored_row, Select};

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

#[test]
fn wrappers_with_the_derives_lifetimes_and_parameters() {
    let text = SqliteValue::Text("ada".into());
    assert_eq!(stored_row(lifetimes::Name("ada")).try_get::<lifetimes::Name<'_>, _>("v").unwrap(), lifetimes::Name("ada"));
    assert_eq!(stored(lifetimes::Name("ada")), text.clone());
    assert_eq!(stored(lifetimes::Arg("ada")), text);
    assert_eq!(stored(type_parameters::Wrapped(7i64)), SqliteValue::Integer(7));
    assert_eq!(
        <type_parameters::Wrapped<i64> as kelp::Type<Sqlite>>::type_info(),
        <i64 as kelp::Type<Sqlite>>::type_info()
    );
}

#[test]
fn rows_and_locals_named_like_the_generated_ones() {
    let pair = type_parameters::Pair::<i64>::from_row(&Select::new().with("left", "1").with("right", "2").row()).unwrap();
    assert_eq!(pair, type_parameters::Pair { left: 1, right: 2 });
    assert_eq!(decode::<locals::value>(&SqliteValue::Integer(5)).unwrap(), locals::value(5));
    let by_position = Select::new().with("a", "3").with("b", "'x'").row();
    assert_eq!(locals::row::from_row(&by_position).unwrap(), locals::row(3, "x".into()));
    let named = Select::new().with("__row", "8").row();
    assert_eq!(locals::Locals::from_row(&named).unwrap(), locals::Locals { __row: 8, __default: 0 });
}

#[test]
fn an_enum_named_db() {
    assert_eq!(stored(variants::DB::Primary), SqliteValue::Text("Primary".into()));
    assert_eq!(stored(variants::DB::Replica), SqliteValue::Text("Replica".into()));
}
