//! `#[derive(FromRow)]` expanded by the real macro, compiled by rustc and run on in-memory rows:
//! column names, every field option, container defaults, tuple structs and generic structs.

use kelp::json::{FromJson, JsonValue};
use kelp::mem::{MemRow, MemValue};
use kelp::{FromRow, Type};

#[derive(Debug, PartialEq, Default, Clone)]
struct Prefs {
    theme: String,
}

impl FromJson for Prefs {
    fn from_json(value: &JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Ok(Prefs { theme: value.field("theme")? })
    }
}

#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[repr(i32)]
enum Status {
    Active = 1,
    Inactive = 2,
}

#[derive(Debug, PartialEq, Type)]
#[kelp(transparent)]
struct Meters(f64);

#[derive(Debug, PartialEq, FromRow)]
#[kelp(rename_all = "camelCase")]
struct Address {
    street_name: String,
    #[kelp(rename = "ZIP")]
    zip_code: i64,
}

/// A list of tags stored as a JSON array; at most three.
#[derive(Debug, PartialEq)]
struct Tags(Vec<i64>);

impl TryFrom<Vec<i64>> for Tags {
    type Error = String;
    fn try_from(v: Vec<i64>) -> Result<Self, String> {
        if v.len() > 3 {
            return Err(format!("{} tags, at most 3", v.len()));
        }
        Ok(Tags(v))
    }
}

#[derive(Debug, PartialEq, FromRow)]
struct User {
    id: i64,
    #[kelp(rename = "user_name")]
    name: String,
    #[kelp(default)]
    nickname: Option<String>,
    #[kelp(try_from = "i64")]
    age: u8,
    #[kelp(json)]
    prefs: Prefs,
    #[kelp(json(nullable))]
    extra: Option<Prefs>,
    #[kelp(try_from = "Vec<i64>", json)]
    tags: Tags,
    #[kelp(skip)]
    cache: Vec<i64>,
    #[kelp(flatten)]
    address: Address,
    status: Status,
    height: Meters,
    r#type: String,
}

fn user_columns() -> Vec<(&'static str, MemValue)> {
    vec![
        ("id", 7i64.into()),
        ("user_name", "ada".into()),
        ("age", 36i64.into()),
        ("prefs", MemValue::json(r#"{"theme": "dark"}"#)),
        ("extra", MemValue::Null),
        ("tags", MemValue::json("[1, 2]")),
        ("streetName", "Main St".into()),
        ("ZIP", 12345i64.into()),
        ("status", 2i64.into()),
        ("height", 1.75f64.into()),
        ("type", "admin".into()),
    ]
}

fn row_of(columns: Vec<(&str, MemValue)>) -> MemRow {
    columns.into_iter().fold(MemRow::new(), |row, (name, value)| row.with(name, value))
}

fn user_row() -> MemRow {
    row_of(user_columns())
}

fn ada() -> User {
    User {
        id: 7,
        name: "ada".into(),
        nickname: None,
        age: 36,
        prefs: Prefs { theme: "dark".into() },
        extra: None,
        tags: Tags(vec![1, 2]),
        cache: Vec::new(),
        address: Address { street_name: "Main St".into(), zip_code: 12345 },
        status: Status::Inactive,
        height: Meters(1.75),
        r#type: "admin".into(),
    }
}

#[test]
fn reads_every_kind_of_field() {
    assert_eq!(User::from_row(&user_row()).unwrap(), ada());

    let row = user_row()
        .with("nickname", "countess")
        .with("extra", MemValue::json(r#"{"theme": "light"}"#))
        .with("cache", MemValue::json("[9]")); // a skipped field ignores its column
    let user = User::from_row(&row).unwrap();
    assert_eq!(user.nickname.as_deref(), Some("countess"));
    assert_eq!(user.extra, Some(Prefs { theme: "light".into() }));
    assert!(user.cache.is_empty());
    // A JSON `null` inside a nullable JSON column reads as None too.
    let user = User::from_row(&user_row().with("extra", MemValue::json("null"))).unwrap();
    assert_eq!(user.extra, None);
}

#[test]
fn errors_name_their_column() {
    // A missing column without a default.
    let row = MemRow::new().with("id", 7i64);
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnNotFound(c)) if c == "user_name"));

    // A failing `try_from` becomes the ColumnDecode error of that column.
    match User::from_row(&user_row().with("age", 300i64)) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "age");
            assert_eq!(source.to_string(), "out of range integral type conversion attempted");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }
    match User::from_row(&user_row().with("tags", MemValue::json("[1, 2, 3, 4]"))) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "tags");
            assert_eq!(source.to_string(), "4 tags, at most 3");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }

    // A field default covers a missing column only, not a value that does not decode.
    match User::from_row(&user_row().with("nickname", 5i64)) {
        Err(kelp::Error::ColumnDecode { index, .. }) => assert_eq!(index, "nickname"),
        other => panic!("expected a column decode error, got {other:?}"),
    }

    // A derived integer enum read from a column: an unknown value fails.
    match User::from_row(&user_row().with("status", 9i64)) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "status");
            assert!(source.to_string().contains("invalid value 9 for enum Status"), "{source}");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }

    // The flattened struct's columns are looked up by its own names.
    let row = row_of(user_columns().into_iter().filter(|(name, _)| *name != "ZIP").collect());
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnNotFound(c)) if c == "ZIP"));
}

#[derive(Debug, PartialEq, FromRow)]
#[kelp(default)]
struct Settings {
    volume: i64,
    theme: String,
    #[kelp(default)]
    level: i64,
    #[kelp(skip)]
    note: String,
}

impl Default for Settings {
    fn default() -> Self {
        Settings { volume: 5, theme: "light".into(), level: 9, note: "from Default".into() }
    }
}

#[test]
fn container_default_fills_missing_columns_only() {
    let s = Settings::from_row(&MemRow::new()).unwrap();
    // `level` has its own default (the type's), `note` is skipped (the type's too).
    assert_eq!(s, Settings { volume: 5, theme: "light".into(), level: 0, note: String::new() });

    let s = Settings::from_row(&MemRow::new().with("theme", "dark").with("level", 3i64)).unwrap();
    assert_eq!((s.volume, s.theme.as_str(), s.level), (5, "dark", 3));

    match Settings::from_row(&MemRow::new().with("volume", "loud")) {
        Err(kelp::Error::ColumnDecode { index, .. }) => assert_eq!(index, "volume"),
        other => panic!("expected a column decode error, got {other:?}"),
    }
}

/// A generic struct with a container default: its `Default` bound names it with its parameters.
#[derive(Debug, PartialEq, FromRow)]
#[kelp(default)]
struct Tagged<T: Default> {
    tag: String,
    value: T,
}

impl<T: Default> Default for Tagged<T> {
    fn default() -> Self {
        Tagged { tag: "untagged".into(), value: T::default() }
    }
}

#[test]
fn generic_container_default_fills_missing_columns() {
    let t = Tagged::<i64>::from_row(&MemRow::new().with("value", 7i64)).unwrap();
    assert_eq!(t, Tagged { tag: "untagged".into(), value: 7 });
}

/// A point read from two columns, accepted only inside the unit square.
#[derive(Debug, PartialEq, FromRow)]
struct RawPoint {
    x: f64,
    y: f64,
}

#[derive(Debug, PartialEq)]
struct Point(f64, f64);

impl TryFrom<RawPoint> for Point {
    type Error = &'static str;
    fn try_from(p: RawPoint) -> Result<Self, &'static str> {
        if (0.0..=1.0).contains(&p.x) && (0.0..=1.0).contains(&p.y) {
            Ok(Point(p.x, p.y))
        } else {
            Err("outside the unit square")
        }
    }
}

#[derive(Debug, PartialEq, FromRow)]
struct Marker {
    #[kelp(flatten, try_from = "RawPoint")]
    at: Point,
    #[kelp(rename = "")]
    unnamed: i64,
}

#[test]
fn flatten_with_try_from_converts_the_nested_row() {
    let row = MemRow::new().with("x", 0.5f64).with("y", 0.25f64).with("", 1i64);
    assert_eq!(Marker::from_row(&row).unwrap(), Marker { at: Point(0.5, 0.25), unnamed: 1 });
    match Marker::from_row(&row.with("x", 2.0f64)) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "at");
            assert_eq!(source.to_string(), "outside the unit square");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }
}

#[derive(Debug, PartialEq, FromRow)]
struct Pair(i64, String);

#[derive(Debug, PartialEq, FromRow)]
struct Borrowed<'r>(&'r str, Status);

#[derive(Debug, PartialEq, FromRow)]
#[kelp(this_is_not_read)]
struct Id(#[kelp(rename = "ignored")] i64);

#[test]
fn tuple_structs_read_by_position() {
    let row = MemRow::new().with("a", 1i64).with("b", "two");
    assert_eq!(Pair::from_row(&row).unwrap(), Pair(1, "two".into()));
    assert_eq!(Id::from_row(&row).unwrap(), Id(1));
    let row = MemRow::new().with("s", "text").with("n", 1i64);
    assert_eq!(Borrowed::from_row(&row).unwrap(), Borrowed("text", Status::Active));
    assert!(matches!(
        Pair::from_row(&MemRow::new().with("a", 1i64)),
        Err(kelp::Error::ColumnIndexOutOfBounds { index: 1, len: 1 })
    ));
}

#[derive(Debug, PartialEq, FromRow)]
struct Page<'r, T>
where
    T: Clone,
{
    title: &'r str,
    item: T,
    #[kelp(flatten)]
    inner: Pair,
}

#[derive(Debug, PartialEq, FromRow)]
struct Sample<T: Default + PartialEq = i64, const N: usize = 2> {
    #[kelp(default)]
    value: T,
    #[kelp(skip)]
    fixed: Option<[u8; N]>,
}

#[test]
fn generic_structs_with_lifetimes_and_where_clauses() {
    let row = MemRow::new().with("title", "first").with("item", 3i64);
    // Flattened tuple fields read by position from the same row.
    let page = Page::<i64>::from_row(&row.clone().with("x", 0i64)).unwrap_err();
    assert!(matches!(page, kelp::Error::ColumnDecode { .. }), "{page:?}");
    let row = MemRow::new().with("n", 4i64).with("title", "first").with("item", 3i64);
    let page = Page::<i64>::from_row(&row).unwrap();
    assert_eq!((page.title, page.item), ("first", 3));
    assert_eq!(page.inner, Pair(4, "first".into()));

    let d = <Sample>::from_row(&MemRow::new()).unwrap();
    assert_eq!((d.value, d.fixed), (0, None));
    let d = Sample::<String, 3>::from_row(&MemRow::new().with("value", "v")).unwrap();
    assert_eq!(d.value, "v");
}

#[derive(Debug, PartialEq, FromRow)]
struct Unicode {
    prénom: String,
    #[kelp(rename = "名前")]
    name: String,
    r#fn: i64,
}

#[test]
fn non_ascii_and_raw_identifiers_name_columns() {
    let row = MemRow::new().with("prénom", "Zoé").with("名前", "花子").with("fn", 1i64);
    assert_eq!(
        Unicode::from_row(&row).unwrap(),
        Unicode { prénom: "Zoé".into(), name: "花子".into(), r#fn: 1 }
    );
}

#[derive(Debug, PartialEq, FromRow)]
struct Empty {}

#[derive(Debug, PartialEq, FromRow)]
struct EmptyTuple();

#[test]
fn structs_without_fields() {
    assert_eq!(Empty::from_row(&MemRow::new()).unwrap(), Empty {});
    assert_eq!(EmptyTuple::from_row(&MemRow::new()).unwrap(), EmptyTuple());
}
