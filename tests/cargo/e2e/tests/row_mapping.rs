//! `#[derive(FromRow)]`, compiled by rustc and run against in-memory rows.

use kelp::json::{FromJson, JsonValue};
use kelp::mem::{MemRow, MemValue};
use kelp::FromRow;

#[derive(Debug, PartialEq, Default, Clone)]
struct Prefs {
    theme: String,
}

impl FromJson for Prefs {
    fn from_json(value: &JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Ok(Prefs { theme: value.field("theme")? })
    }
}

#[derive(Debug, PartialEq, FromRow)]
#[kelp(rename_all = "camelCase")]
struct User {
    user_id: i64,
    #[kelp(rename = "USER")]
    name: String,
    #[kelp(default)]
    nickname: Option<String>,
    #[kelp(try_from = "i64")]
    age: u8,
    #[kelp(json)]
    prefs: Prefs,
    #[kelp(json(nullable))]
    extra: Option<Prefs>,
    #[kelp(skip)]
    cache: Vec<u8>,
    r#type: String,
}

#[derive(Debug, PartialEq, FromRow)]
struct Address {
    city: String,
}

#[derive(Debug, PartialEq, FromRow)]
struct WithAddress {
    id: i64,
    #[kelp(flatten)]
    address: Address,
}

#[derive(Debug, PartialEq, FromRow)]
#[kelp(default)]
struct Settings {
    volume: i64,
    #[kelp(default)]
    muted: bool,
    label: String,
}

impl Default for Settings {
    fn default() -> Self {
        Settings { volume: 50, muted: true, label: "none".into() }
    }
}

#[derive(Debug, PartialEq, Default)]
struct Wrapped(i64);

impl TryFrom<Address> for Wrapped {
    type Error = std::num::ParseIntError;
    fn try_from(a: Address) -> Result<Self, Self::Error> {
        a.city.parse().map(Wrapped)
    }
}

#[derive(Debug, PartialEq, FromRow)]
struct Converted {
    #[kelp(flatten, try_from = "Address")]
    code: Wrapped,
}

#[derive(Debug, PartialEq, FromRow)]
struct Borrowed<'r> {
    name: &'r str,
}

#[derive(Debug, PartialEq, FromRow)]
struct Generic<T> {
    value: T,
}

#[derive(Debug, PartialEq, FromRow)]
struct Pair(i64, String);

#[derive(Debug, PartialEq, FromRow)]
struct BorrowedPair<'r>(&'r str, Option<i64>);

#[derive(Debug, PartialEq, FromRow)]
struct Empty();

fn user_row() -> MemRow {
    MemRow::new()
        .with("userId", 7i64)
        .with("USER", "ada")
        .with("age", 36i64)
        .with("prefs", MemValue::json(r#"{"theme": "dark"}"#))
        .with("extra", MemValue::Null)
        .with("type", "admin")
}

#[test]
fn named_fields_read_columns_by_their_names() {
    let user = User::from_row(&user_row()).unwrap();
    assert_eq!(
        user,
        User {
            user_id: 7,
            name: "ada".into(),
            nickname: None,
            age: 36,
            prefs: Prefs { theme: "dark".into() },
            extra: None,
            cache: Vec::new(),
            r#type: "admin".into(),
        }
    );

    let row = user_row().with("nickname", "countess").with("extra", MemValue::json(r#"{"theme": "light"}"#));
    let user = User::from_row(&row).unwrap();
    assert_eq!(user.nickname.as_deref(), Some("countess"));
    assert_eq!(user.extra, Some(Prefs { theme: "light".into() }));
    let row = user_row().with("extra", MemValue::json("null"));
    assert_eq!(User::from_row(&row).unwrap().extra, None);
}

#[test]
fn errors_other_than_a_missing_column_are_not_defaulted() {
    let row = MemRow::new().with("userId", 7i64);
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnNotFound(c)) if c == "USER"));

    // `nickname` has a default, but a value of the wrong type is still an error.
    let row = user_row().with("nickname", 5i64);
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnDecode { .. })));

    let row = user_row().with("age", 300i64);
    match User::from_row(&row) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "age");
            assert!(source.downcast_ref::<std::num::TryFromIntError>().is_some(), "{source}");
        }
        other => panic!("expected the conversion error, got {other:?}"),
    }
}

#[test]
fn flattened_defaulted_and_converted_fields() {
    let row = MemRow::new().with("id", 1i64).with("city", "Oslo");
    assert_eq!(WithAddress::from_row(&row).unwrap(), WithAddress { id: 1, address: Address { city: "Oslo".into() } });

    // Container default: a missing column takes the field of `Settings::default()`, except for
    // a field with its own default, which takes its type's default.
    let row = MemRow::new().with("label", "x");
    assert_eq!(Settings::from_row(&row).unwrap(), Settings { volume: 50, muted: false, label: "x".into() });
    let row = MemRow::new().with("volume", 3i64).with("muted", true);
    assert_eq!(Settings::from_row(&row).unwrap(), Settings { volume: 3, muted: true, label: "none".into() });

    let row = MemRow::new().with("city", "42");
    assert_eq!(Converted::from_row(&row).unwrap(), Converted { code: Wrapped(42) });
    let row = MemRow::new().with("city", "Oslo");
    assert!(matches!(Converted::from_row(&row), Err(kelp::Error::ColumnDecode { index, .. }) if index == "code"));
}

#[test]
fn lifetimes_and_generics() {
    let row = MemRow::new().with("name", "ada").with("value", 3i64);
    assert_eq!(Borrowed::from_row(&row).unwrap(), Borrowed { name: "ada" });
    assert_eq!(Generic::<i64>::from_row(&row).unwrap(), Generic { value: 3 });
    assert_eq!(Generic::<String>::from_row(&row.clone().with("value", "s")).unwrap().value, "s");
}

#[test]
fn tuple_structs_read_columns_by_position() {
    let row = MemRow::new().with("a", 1i64).with("b", "two");
    assert_eq!(Pair::from_row(&row).unwrap(), Pair(1, "two".into()));
    assert_eq!(BorrowedPair::from_row(&MemRow::new().with("x", "s").with("y", MemValue::Null)).unwrap(), BorrowedPair("s", None));
    assert_eq!(Empty::from_row(&MemRow::new()).unwrap(), Empty());
    assert!(matches!(Pair::from_row(&MemRow::new().with("a", 1i64)), Err(kelp::Error::ColumnIndexOutOfBounds { index: 1, .. })));
}
