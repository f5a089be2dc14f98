//! `#[derive(FromRow)]` expanded by the real macro, compiled by rustc and run on rows SQLite
//! returns: column names, every field option, container defaults, nested flattening, NULLs,
//! tuple structs and generic structs.

use kelp::json::{FromJson, JsonValue};
use kelp::{FromRow, Type};
use kelp_e2e::Select;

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

fn user_columns() -> Select {
    Select::new()
        .with("id", "7")
        .with("user_name", "'ada'")
        .with("age", "36")
        .with("prefs", r#"'{"theme": "dark"}'"#)
        .with("extra", "NULL")
        .with("tags", "'[1, 2]'")
        .with("streetName", "'Main St'")
        .with("ZIP", "12345")
        .with("status", "2")
        .with("height", "1.75")
        .with("type", "'admin'")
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
    assert_eq!(User::from_row(&user_columns().row()).unwrap(), ada());

    let row = user_columns()
        .with("nickname", "'countess'")
        .with("extra", r#"'{"theme": "light"}'"#)
        .with("cache", "'[9]'") // a skipped field ignores its column
        .row();
    let user = User::from_row(&row).unwrap();
    assert_eq!(user.nickname.as_deref(), Some("countess"));
    assert_eq!(user.extra, Some(Prefs { theme: "light".into() }));
    assert!(user.cache.is_empty());
    // A JSON `null` inside a nullable JSON column reads as None too, and so does a NULL
    // `Option` column that has a default.
    let user = User::from_row(&user_columns().with("extra", "'null'").with("nickname", "NULL").row()).unwrap();
    assert_eq!((user.extra, user.nickname), (None, None));
    // A REAL column holding an integer reads as a float.
    assert_eq!(User::from_row(&user_columns().with("height", "2").row()).unwrap().height, Meters(2.0));
}

#[test]
fn errors_name_their_column() {
    // A missing column without a default.
    let row = Select::new().with("id", "7").row();
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnNotFound(c)) if c == "user_name"));

    // A value that does not decode is the ColumnDecode error of its column, whatever the field
    // option: (column, stored value, text of the error's source).
    let cases = [
        ("user_name", "NULL", "unexpected NULL; try decoding as an `Option`"),
        ("id", "'seven'", "mismatched types; Rust type `i64` (as SQLite type `Integer`) is not compatible with SQLite type `Text`"),
        ("id", "1.5", "is not compatible with SQLite type `Real`"),
        // A failing `try_from` (plain and after JSON).
        ("age", "300", "out of range integral type conversion attempted"),
        ("age", "-1", "out of range integral type conversion attempted"),
        ("tags", "'[1, 2, 3, 4]'", "4 tags, at most 3"),
        ("tags", "'[1, 2'", "JSON"),
        ("prefs", "'{\"theme\": 5}'", "field `theme`: expected a string, found a number"),
        ("prefs", "NULL", "unexpected NULL"),
        ("prefs", "x'00'", "not compatible with SQLite type `Blob`"),
        // A field default covers a missing column only, not a value that does not decode.
        ("nickname", "5", "not compatible with SQLite type `Integer`"),
        // A derived integer enum: an unknown value, a value outside its `repr`, NULL, text.
        ("status", "9", "invalid value 9 for enum Status"),
        ("status", "1099511627776", "out of range integral type conversion attempted"),
        ("status", "NULL", "unexpected NULL"),
        ("status", "'2'", "not compatible with SQLite type `Text`"),
        // A transparent wrapper reads as its field.
        ("height", "'tall'", "Rust type `derive_from_row::Meters` (as SQLite type `Real`) is not compatible with SQLite type `Text`"),
        ("ZIP", "NULL", "unexpected NULL"),
    ];
    for (column, value, message) in cases {
        match User::from_row(&user_columns().with(column, value).row()) {
            Err(kelp::Error::ColumnDecode { index, source }) => {
                assert_eq!(index, column, "{column} = {value}");
                assert!(source.to_string().contains(message), "{column} = {value}: {source}");
            }
            other => panic!("{column} = {value}: expected a column decode error, got {other:?}"),
        }
    }

    // The flattened struct's columns are looked up by its own names.
    let row = user_columns().without("ZIP").row();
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
    let s = Settings::from_row(&Select::new().with("unrelated", "0").row()).unwrap();
    // `level` has its own default (the type's), `note` is skipped (the type's too).
    assert_eq!(s, Settings { volume: 5, theme: "light".into(), level: 0, note: String::new() });

    let s = Settings::from_row(&Select::new().with("theme", "'dark'").with("level", "3").row()).unwrap();
    assert_eq!((s.volume, s.theme.as_str(), s.level), (5, "dark", 3));

    match Settings::from_row(&Select::new().with("volume", "'loud'").row()) {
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
    let t = Tagged::<i64>::from_row(&Select::new().with("value", "7").row()).unwrap();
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
    let columns = Select::new().with("x", "0.5").with("y", "0.25").with("", "1");
    assert_eq!(Marker::from_row(&columns.row()).unwrap(), Marker { at: Point(0.5, 0.25), unnamed: 1 });
    match Marker::from_row(&columns.with("x", "2.0").row()) {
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
    let row = Select::new().with("a", "1").with("b", "'two'").row();
    assert_eq!(Pair::from_row(&row).unwrap(), Pair(1, "two".into()));
    assert_eq!(Id::from_row(&row).unwrap(), Id(1));
    let row = Select::new().with("s", "'text'").with("n", "1").row();
    assert_eq!(Borrowed::from_row(&row).unwrap(), Borrowed("text", Status::Active));
    assert!(matches!(
        Pair::from_row(&Select::new().with("a", "1").row()),
        Err(kelp::Error::ColumnIndexOutOfBounds { index: 1, len: 1 })
    ));
    // Errors name the position.
    match Pair::from_row(&Select::new().with("a", "NULL").with("b", "'two'").row()) {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "0");
            assert!(source.to_string().contains("unexpected NULL"), "{source}");
        }
        other => panic!("expected a column decode error, got {other:?}"),
    }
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
    let columns = Select::new().with("title", "'first'").with("item", "3");
    // Flattened tuple fields read by position from the same row.
    let page = Page::<i64>::from_row(&columns.with("x", "0").row()).unwrap_err();
    assert!(matches!(page, kelp::Error::ColumnDecode { .. }), "{page:?}");
    let row = Select::new().with("n", "4").with("title", "'first'").with("item", "3").row();
    let page = Page::<i64>::from_row(&row).unwrap();
    assert_eq!((page.title, page.item), ("first", 3));
    assert_eq!(page.inner, Pair(4, "first".into()));

    let d = <Sample>::from_row(&Select::new().with("unrelated", "0").row()).unwrap();
    assert_eq!((d.value, d.fixed), (0, None));
    let d = Sample::<String, 3>::from_row(&Select::new().with("value", "'v'").row()).unwrap();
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
    let row = Select::new().with("prénom", "'Zoé'").with("名前", "'花子'").with("fn", "1").row();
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
    let row = Select::new().with("unrelated", "0").row();
    assert_eq!(Empty::from_row(&row).unwrap(), Empty {});
    assert_eq!(EmptyTuple::from_row(&row).unwrap(), EmptyTuple());
}

/// Flattening inside flattening: all three levels read the same row, each by its own names.
#[derive(Debug, PartialEq, FromRow)]
struct Geo {
    lat: f64,
    lon: f64,
}

#[derive(Debug, PartialEq, FromRow)]
#[kelp(rename_all = "SCREAMING_SNAKE_CASE")]
struct Place {
    place_name: String,
    #[kelp(flatten)]
    geo: Geo,
}

#[derive(Debug, PartialEq, FromRow)]
struct Venue {
    id: i64,
    #[kelp(flatten)]
    place: Place,
    #[kelp(default)]
    capacity: Option<i64>,
}

#[test]
fn nested_flatten_reads_every_level_from_one_row() {
    let columns = Select::new().with("id", "1").with("PLACE_NAME", "'Quay'").with("lat", "55.9").with("lon", "-3.2");
    let venue = Venue::from_row(&columns.row()).unwrap();
    let place = Place { place_name: "Quay".into(), geo: Geo { lat: 55.9, lon: -3.2 } };
    assert_eq!(venue, Venue { id: 1, place, capacity: None });

    // The innermost struct's errors come out unchanged, naming its own columns.
    assert!(matches!(Venue::from_row(&columns.clone().without("lon").row()), Err(kelp::Error::ColumnNotFound(c)) if c == "lon"));
    match Venue::from_row(&columns.with("lat", "NULL").row()) {
        Err(kelp::Error::ColumnDecode { index, .. }) => assert_eq!(index, "lat"),
        other => panic!("expected a column decode error, got {other:?}"),
    }
}

/// A string-backed enum: `Type` writes its variant strings; it has no `Decode`, so a row reads it
/// through `try_from = "String"`.
#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[kelp(rename_all = "kebab-case")]
enum Tier {
    FreeTier,
    #[kelp(rename = "pro")]
    Professional,
}

impl TryFrom<String> for Tier {
    type Error = String;
    fn try_from(s: String) -> Result<Self, String> {
        match s.as_str() {
            "free-tier" => Ok(Tier::FreeTier),
            "pro" => Ok(Tier::Professional),
            _ => Err(format!("unknown tier {s:?}")),
        }
    }
}

#[derive(Debug, PartialEq, FromRow)]
struct Account {
    #[kelp(try_from = "String")]
    tier: Tier,
}

#[test]
fn string_backed_enums_read_back_through_try_from() {
    for tier in [Tier::FreeTier, Tier::Professional] {
        let row = kelp::query("SELECT ? AS tier").bind(tier).fetch_one(&kelp_e2e::connection()).unwrap();
        assert_eq!(Account::from_row(&row).unwrap(), Account { tier });
    }
    // Unknown strings (the variant's Rust name, another case, empty) and values of other types.
    let cases = [
        ("'FreeTier'", "unknown tier \"FreeTier\""),
        ("'PRO'", "unknown tier \"PRO\""),
        ("''", "unknown tier \"\""),
        ("1", "not compatible with SQLite type `Integer`"),
        ("NULL", "unexpected NULL"),
    ];
    for (value, message) in cases {
        match Account::from_row(&Select::new().with("tier", value).row()) {
            Err(kelp::Error::ColumnDecode { index, source }) => {
                assert_eq!(index, "tier");
                assert!(source.to_string().contains(message), "{value}: {source}");
            }
            other => panic!("{value}: expected a column decode error, got {other:?}"),
        }
    }
}
