//! The stand-in runtime accepts the code the macros generate: each item below is written out by
//! hand exactly as the generators emit it, and run against the in-memory database.

// Generated code is not linted in the user's crate; written out here it would be.
#![allow(unused_parens, unused_braces)]

use kelp::mem::{MemDb, MemRow, MemValue};
use kelp::Row as _;

// `#[derive(Type)] #[kelp(transparent)] struct Meters(f64);`
#[derive(Debug, PartialEq)]
struct Meters(f64);

#[automatically_derived]
impl<'q, DB: ::kelp::Database,> ::kelp::encode::Encode<'q, DB> for Meters where f64: ::kelp::encode::Encode<'q, DB> {
    fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,) -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
        <f64 as ::kelp::encode::Encode<'q, DB>>::encode_by_ref(&self.0, buf)
    }
    fn produces(&self) -> Option<DB::TypeInfo> {
        <f64 as ::kelp::encode::Encode<'q, DB>>::produces(&self.0)
    }
    fn size_hint(&self) -> usize {
        <f64 as ::kelp::encode::Encode<'q, DB>>::size_hint(&self.0)
    }
}

#[automatically_derived]
impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for Meters where f64: ::kelp::decode::Decode<'r, DB> {
    fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,) -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static + ::std::marker::Send + ::std::marker::Sync,>,> {
        <f64 as ::kelp::decode::Decode<'r, DB>>::decode(value).map(Self)
    }
}

#[automatically_derived]
impl<DB: ::kelp::Database> ::kelp::Type<DB> for Meters where f64: ::kelp::Type<DB> {
    fn type_info() -> DB::TypeInfo {
        <f64 as ::kelp::Type<DB>>::type_info()
    }
    fn compatible(ty: &DB::TypeInfo) -> ::std::primitive::bool {
        <f64 as ::kelp::Type<DB>>::compatible(ty)
    }
}

// `#[derive(Type)] #[repr(i32)] enum Status { Active = 1, Inactive = 2 }`
#[derive(Debug, PartialEq)]
#[repr(i32)]
enum Status {
    Active = 1,
    Inactive = 2,
}

#[automatically_derived]
impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for Status where i32: ::kelp::encode::Encode<'q, DB>, {
    fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,) -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
        let value = match self { Status::Active => (Status::Active as i32), Status::Inactive => (Status::Inactive as i32), };
        <i32 as ::kelp::encode::Encode<DB>>::encode_by_ref(&value, buf)
    }
    fn size_hint(&self) -> usize {
        <i32 as ::kelp::encode::Encode<DB>>::size_hint(&Default::default())
    }
}

#[automatically_derived]
impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for Status where i32: ::kelp::decode::Decode<'r, DB>, {
    fn decode(value: <DB as ::kelp::database::Database>::ValueRef<'r>,) -> ::std::result::Result<Self, ::std::boxed::Box<dyn ::std::error::Error + 'static + ::std::marker::Send + ::std::marker::Sync,>,> {
        let value = <i32 as ::kelp::decode::Decode<'r, DB>>::decode(value)?;
        match value {
            _ if (Status::Active as i32) == value => ::std::result::Result::Ok(Status::Active),
            _ if (Status::Inactive as i32) == value => ::std::result::Result::Ok(Status::Inactive),
            _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(::std::format!("invalid value {:?} for enum {}", value, "Status").into(),)))
        }
    }
}

#[automatically_derived]
impl<DB: ::kelp::Database> ::kelp::Type<DB> for Status where i32: ::kelp::Type<DB>, {
    fn type_info() -> DB::TypeInfo {
        <i32 as ::kelp::Type<DB>>::type_info()
    }
    fn compatible(ty: &DB::TypeInfo) -> bool {
        <i32 as ::kelp::Type<DB>>::compatible(ty)
    }
}

// `#[derive(Encode)] enum Mood { HappyDay, SoSo }`
#[allow(dead_code)]
enum Mood {
    HappyDay,
    SoSo,
}

#[automatically_derived]
impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for Mood where &'q ::std::primitive::str: ::kelp::encode::Encode<'q, DB>, {
    fn encode_by_ref(&self, buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,) -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
        let val = match self { Mood::HappyDay => "happy_day", Mood::SoSo => "meh", };
        <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::encode(val, buf)
    }
    fn size_hint(&self) -> ::std::primitive::usize {
        let val = match self { Mood::HappyDay => "happy_day", Mood::SoSo => "meh", };
        <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::size_hint(&val)
    }
}

// Stored as JSON; the derive reads it through `Json<T>`.
#[derive(Debug, PartialEq, Default)]
struct Prefs {
    theme: String,
}

impl kelp::json::FromJson for Prefs {
    fn from_json(value: &kelp::json::JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Ok(Prefs { theme: value.field("theme")? })
    }
}

// `#[derive(FromRow)]` with a rename, a default, a `try_from`, and JSON fields.
#[derive(Debug, PartialEq)]
struct User {
    id: i64,
    name: String,
    age: u8,
    nickname: Option<String>,
    prefs: Prefs,
    extra: Option<Prefs>,
}

#[automatically_derived]
impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R> for User
where
    &'a ::std::primitive::str: ::kelp::ColumnIndex<R>,
    i64: ::kelp::decode::Decode<'a, R::Database>,
    i64: ::kelp::types::Type<R::Database>,
    String: ::kelp::decode::Decode<'a, R::Database>,
    String: ::kelp::types::Type<R::Database>,
    i64: ::kelp::decode::Decode<'a, R::Database>,
    i64: ::kelp::types::Type<R::Database>,
    Option<String>: ::kelp::decode::Decode<'a, R::Database>,
    Option<String>: ::kelp::types::Type<R::Database>,
    ::kelp::types::Json<Prefs>: ::kelp::decode::Decode<'a, R::Database>,
    ::kelp::types::Json<Prefs>: ::kelp::types::Type<R::Database>,
    ::core::option::Option<::kelp::types::Json<Option<Prefs>>>: ::kelp::decode::Decode<'a, R::Database>,
    ::core::option::Option<::kelp::types::Json<Option<Prefs>>>: ::kelp::types::Type<R::Database>
{
    fn from_row(__row: &'a R) -> ::kelp::Result<Self> {
        let id: i64 = __row.try_get("id")?;
        let name: String = __row.try_get("user_name")?;
        let age: u8 = __row.try_get("age").and_then(|v| {
            <u8 as ::std::convert::TryFrom::<i64>>::try_from(v).map_err(|e| {
                #[allow(unreachable_code)]
                ::kelp::Error::ColumnDecode { index: "age".to_string(), source: kelp::__spec_error!(e), }
            })
        })?;
        let nickname: Option<String> = __row.try_get("nickname").or_else(|e| match e {
            ::kelp::Error::ColumnNotFound(_) => { ::std::result::Result::Ok(Default::default()) },
            e => ::std::result::Result::Err(e)
        })?;
        let prefs: Prefs = __row.try_get::<::kelp::types::Json<_>, _>("prefs").map(|x| x.0)?;
        let extra: Option<Prefs> = __row.try_get::<::core::option::Option<::kelp::types::Json<_>>, _>("extra").map(|x| x.and_then(|y| y.0))?;
        ::std::result::Result::Ok(User { id, name, age, nickname, prefs, extra })
    }
}

// `#[derive(FromRow)] struct Pair<'r>(i64, &'r str);`
#[derive(Debug, PartialEq)]
struct Pair<'r>(i64, &'r str);

#[automatically_derived]
impl<'r, R: ::kelp::Row> ::kelp::FromRow<'r, R> for Pair<'r>
where
    ::std::primitive::usize: ::kelp::ColumnIndex<R>,
    i64: ::kelp::decode::Decode<'r, R::Database>,
    i64: ::kelp::types::Type<R::Database>,
    &'r str: ::kelp::decode::Decode<'r, R::Database>,
    &'r str: ::kelp::types::Type<R::Database>
{
    fn from_row(row: &'r R) -> ::kelp::Result<Self> {
        ::std::result::Result::Ok(Pair(row.try_get(0usize)?, row.try_get(1usize)?))
    }
}

fn user_row() -> MemRow {
    MemRow::new()
        .with("id", 7i64)
        .with("user_name", "ada")
        .with("age", 36i64)
        .with("prefs", MemValue::json(r#"{"theme": "dark"}"#))
        .with("extra", MemValue::Null)
}

#[test]
fn transparent_and_enum_impls_round_trip() {
    let (values, _) = kelp::mem::encode(&Meters(2.5)).unwrap();
    assert_eq!(values, vec![MemValue::Float(2.5)]);
    assert_eq!(kelp::mem::decode::<Meters>(&values[0]).unwrap(), Meters(2.5));
    assert_eq!(<Meters as kelp::Type<MemDb>>::type_info(), kelp::mem::MemType::Float);

    let (values, _) = kelp::mem::encode(&Status::Inactive).unwrap();
    assert_eq!(values, vec![MemValue::Int(2)]);
    assert_eq!(kelp::mem::decode::<Status>(&values[0]).unwrap(), Status::Inactive);
    let err = kelp::mem::decode::<Status>(&MemValue::Int(3)).unwrap_err();
    assert_eq!(err.to_string(), "error occurred while decoding: invalid value 3 for enum Status");

    assert_eq!(kelp::mem::encode(&Mood::HappyDay).unwrap().0, vec![MemValue::Text("happy_day".into())]);
}

#[test]
fn from_row_reads_named_and_positional_columns() {
    use kelp::FromRow as _;
    let user = User::from_row(&user_row()).unwrap();
    assert_eq!(
        user,
        User { id: 7, name: "ada".into(), age: 36, nickname: None, prefs: Prefs { theme: "dark".into() }, extra: None }
    );

    let row = MemRow::new().with("a", 1i64).with("b", "two");
    assert_eq!(Pair::from_row(&row).unwrap(), Pair(1, "two"));
}

#[test]
fn from_row_errors_name_the_column() {
    use kelp::FromRow as _;
    let missing = MemRow::new().with("id", 7i64);
    assert!(matches!(User::from_row(&missing), Err(kelp::Error::ColumnNotFound(c)) if c == "user_name"));

    let row = MemRow::new().with("id", 1i64).with("user_name", "x").with("age", 300i64);
    match User::from_row(&row) {
        Err(kelp::Error::ColumnDecode { index, .. }) => assert_eq!(index, "age"),
        other => panic!("expected a column decode error, got {other:?}"),
    }

    let wrong_type = MemRow::new().with("id", "seven");
    match wrong_type.try_get::<i64, _>("id") {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "id");
            assert!(source.to_string().contains("mismatched types"), "{source}");
        }
        other => panic!("expected a type mismatch, got {other:?}"),
    }
}

// `kelp::migrate!("./migrations")` for one migration, as a static.
static MIGRATOR: ::kelp::migrate::Migrator = ::kelp::migrate::Migrator {
    migrations: ::std::borrow::Cow::Borrowed(&[::kelp::migrate::Migration {
        version: 1i64,
        description: ::std::borrow::Cow::Borrowed("init"),
        migration_type: ::kelp::migrate::MigrationType::Simple,
        sql: ::std::borrow::Cow::Borrowed("CREATE TABLE t (id INTEGER);\n"),
        no_tx: false,
        checksum: ::std::borrow::Cow::Borrowed(&[171u8, 0u8]),
    }]),
    ..::kelp::migrate::Migrator::DEFAULT
};

#[test]
fn migrator_builds_in_a_static() {
    assert_eq!(MIGRATOR.versions(), vec![1]);
    assert!(MIGRATOR.locking);
    assert_eq!(kelp::migrate::Migrator::DEFAULT.migrations.len(), 0);
}

// `#[kelp::test(fixtures("users"))] async fn with_args(args: kelp::testing::TestArgs) { ... }`
#[::core::prelude::v1::test]
fn with_args() {
    async fn with_args(args: kelp::testing::TestArgs, migrator: Option<kelp::migrate::Migrator>) {
        assert!(args.test_path.ends_with("::with_args"));
        assert_eq!(args.fixtures[0].path, "fixtures/users.sql");
        assert_eq!(migrator.unwrap().versions(), vec![1]);
    }
    let mut args = ::kelp::testing::TestArgs::new(concat!(module_path!(), "::", stringify!(with_args)));
    args.migrator(&MIGRATOR);
    args.fixtures(&[::kelp::testing::TestFixture { path: "fixtures/users.sql", contents: "INSERT 1;", }]);
    let f: fn(_, _) -> _ = with_args;
    ::kelp::testing::TestFn::run_test(f, args)
}

// `#[kelp::test] async fn plain() -> Result<(), String> { ... }`
#[::core::prelude::v1::test]
fn plain() -> Result<(), String> {
    ::kelp::test_block_on(async { { Ok(()) } })
}

#[test]
fn json_reader_accepts_documents_and_rejects_malformed_ones() {
    use kelp::json::JsonValue;
    let doc = JsonValue::parse(r#" {"a": [1, -2.5e1, true, null], "s": "q\"\u00e9\ud83d\ude00\n"} "#).unwrap();
    assert_eq!(doc.get("s"), Some(&JsonValue::String("q\"é😀\n".into())));
    assert_eq!(JsonValue::parse(&doc.to_text()).unwrap(), doc);
    assert_eq!(doc.field::<Vec<Option<f64>>>("a").unwrap_err().to_string(), "field `a`: expected a number, found a boolean");

    let deep = "[".repeat(10_000) + &"]".repeat(10_000);
    for bad in ["", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "nul", "1 2", "\"\\ud800\"", deep.as_str()] {
        assert!(JsonValue::parse(bad).is_err(), "accepted {bad:.20}");
    }
}
