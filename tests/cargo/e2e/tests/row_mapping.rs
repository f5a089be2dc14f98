//! `#[derive(FromRow)]`, compiled by rustc and run against rows that SQLite returns, from
//! literal columns and from a table written through bound arguments.

use kelp::json::{FromJson, JsonValue, ToJson};
use kelp::types::Json;
use kelp::FromRow;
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

impl ToJson for Prefs {
    fn to_json(&self) -> JsonValue {
        JsonValue::Object(vec![("theme".into(), self.theme.to_json())])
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

fn user_row() -> Select {
    Select::new()
        .with("userId", "7")
        .with("USER", "'ada'")
        .with("age", "36")
        .with("prefs", r#"'{"theme": "dark"}'"#)
        .with("extra", "NULL")
        .with("type", "'admin'")
}

#[test]
fn named_fields_read_columns_by_their_names() {
    let user = User::from_row(&user_row().row()).unwrap();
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

    let row = user_row().with("nickname", "'countess'").with("extra", r#"'{"theme": "light"}'"#).row();
    let user = User::from_row(&row).unwrap();
    assert_eq!(user.nickname.as_deref(), Some("countess"));
    assert_eq!(user.extra, Some(Prefs { theme: "light".into() }));
    let row = user_row().with("extra", "'null'").row();
    assert_eq!(User::from_row(&row).unwrap().extra, None);
}

#[test]
fn errors_other_than_a_missing_column_are_not_defaulted() {
    let row = Select::new().with("userId", "7").row();
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnNotFound(c)) if c == "USER"));

    // `nickname` has a default, but a value of the wrong type is still an error.
    let row = user_row().with("nickname", "5").row();
    assert!(matches!(User::from_row(&row), Err(kelp::Error::ColumnDecode { .. })));

    let row = user_row().with("age", "300").row();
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
    let row = Select::new().with("id", "1").with("city", "'Oslo'").row();
    assert_eq!(WithAddress::from_row(&row).unwrap(), WithAddress { id: 1, address: Address { city: "Oslo".into() } });

    // Container default: a missing column takes the field of `Settings::default()`, except for
    // a field with its own default, which takes its type's default.
    let row = Select::new().with("label", "'x'").row();
    assert_eq!(Settings::from_row(&row).unwrap(), Settings { volume: 50, muted: false, label: "x".into() });
    let row = Select::new().with("volume", "3").with("muted", "TRUE").row();
    assert_eq!(Settings::from_row(&row).unwrap(), Settings { volume: 3, muted: true, label: "none".into() });

    let row = Select::new().with("city", "'42'").row();
    assert_eq!(Converted::from_row(&row).unwrap(), Converted { code: Wrapped(42) });
    let row = Select::new().with("city", "'Oslo'").row();
    assert!(matches!(Converted::from_row(&row), Err(kelp::Error::ColumnDecode { index, .. }) if index == "code"));
}

#[test]
fn lifetimes_and_generics() {
    let columns = Select::new().with("name", "'ada'").with("value", "3");
    let row = columns.row();
    assert_eq!(Borrowed::from_row(&row).unwrap(), Borrowed { name: "ada" });
    assert_eq!(Generic::<i64>::from_row(&row).unwrap(), Generic { value: 3 });
    assert_eq!(Generic::<String>::from_row(&columns.with("value", "'s'").row()).unwrap().value, "s");
}

#[test]
fn tuple_structs_read_columns_by_position() {
    let row = Select::new().with("a", "1").with("b", "'two'").row();
    assert_eq!(Pair::from_row(&row).unwrap(), Pair(1, "two".into()));
    let row = Select::new().with("x", "'s'").with("y", "NULL").row();
    assert_eq!(BorrowedPair::from_row(&row).unwrap(), BorrowedPair("s", None));
    assert_eq!(Empty::from_row(&row).unwrap(), Empty());
    let row = Select::new().with("a", "1").row();
    assert!(matches!(Pair::from_row(&row), Err(kelp::Error::ColumnIndexOutOfBounds { index: 1, .. })));
}

#[test]
fn rows_written_through_arguments_read_back() {
    let conn = kelp_e2e::connection();
    conn.execute_batch(
        r#"CREATE TABLE users (
            "userId" INTEGER PRIMARY KEY, "USER" TEXT NOT NULL, nickname TEXT, age INTEGER NOT NULL,
            prefs TEXT NOT NULL, extra TEXT, type TEXT NOT NULL)"#,
    )
    .unwrap();
    let insert = r#"INSERT INTO users ("userId", "USER", nickname, age, prefs, extra, type) VALUES (?, ?, ?, ?, ?, ?, ?)"#;
    let prefs = Prefs { theme: "dark".into() };
    for (id, name, nickname, extra) in [(1i64, "ada", Some("countess"), None), (2, "grace", None, Some(prefs.clone()))] {
        let changed = kelp::query(insert)
            .bind(id)
            .bind(name)
            .bind(nickname)
            .bind(30 + id)
            .bind(Json(&prefs))
            .bind(extra.as_ref().map(Json))
            .bind("admin")
            .execute(&conn)
            .unwrap();
        assert_eq!(changed, 1);
    }
    let users: Vec<User> = kelp::query_as(r#"SELECT * FROM users ORDER BY "userId""#).fetch_all(&conn).unwrap();
    let names: Vec<(&str, Option<&str>, u8, Option<&Prefs>)> =
        users.iter().map(|u| (u.name.as_str(), u.nickname.as_deref(), u.age, u.extra.as_ref())).collect();
    assert_eq!(names, [("ada", Some("countess"), 31, None), ("grace", None, 32, Some(&prefs))]);
    assert!(users.iter().all(|u| u.prefs == prefs && u.r#type == "admin"));

    // By position, with an argument in the WHERE clause.
    let pair: Pair = kelp::query_as(r#"SELECT "userId", "USER" FROM users WHERE age > ?"#).bind(31i64).fetch_one(&conn).unwrap();
    assert_eq!(pair, Pair(2, "grace".into()));
    let none: Option<Pair> = kelp::query_as(r#"SELECT "userId", "USER" FROM users WHERE age > ?"#)
        .bind(99i64)
        .fetch_optional(&conn)
        .unwrap();
    assert_eq!(none, None);
}
