//! The stand-in runtime's own behaviour that generated code relies on, on SQLite: the basic
//! types as arguments and columns, decode errors naming their column, the query API, and the
//! JSON reader behind `Json<T>` fields.

use kelp::json::JsonValue;
use kelp::sqlite::{SqlitePool, SqliteValue};
use kelp::types::Json;
use kelp::Row as _;
use kelp_e2e::{connection, stored, stored_row, Select};

#[test]
fn a_column_of_another_type_is_a_decode_error_naming_it() {
    let row = Select::new().with("id", "'seven'").row();
    match row.try_get::<i64, _>("id") {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "id");
            assert!(source.to_string().contains("mismatched types"), "{source}");
        }
        other => panic!("expected a type mismatch, got {other:?}"),
    }
    // NULL into a type that is not an `Option`; out of range for a narrower integer.
    let row = Select::new().with("n", "NULL").with("big", "300").row();
    let err = row.try_get::<String, _>("n").unwrap_err();
    assert_eq!(err.to_string(), "error occurred while decoding column n: unexpected NULL; try decoding as an `Option`");
    assert_eq!(row.try_get::<Option<String>, _>("n").unwrap(), None);
    let err = row.try_get::<u8, _>(1usize).unwrap_err();
    assert_eq!(err.to_string(), "error occurred while decoding column 1: out of range integral type conversion attempted");
    assert!(matches!(row.try_get::<i64, _>("missing"), Err(kelp::Error::ColumnNotFound(c)) if c == "missing"));
    assert!(matches!(row.try_get::<i64, _>(2usize), Err(kelp::Error::ColumnIndexOutOfBounds { index: 2, len: 2 })));
}

#[test]
fn basic_types_are_stored_as_sqlite_values_and_read_back() {
    let text = |s: &str| SqliteValue::Text(s.into());
    // (what was bound, what SQLite holds)
    let cases: Vec<(SqliteValue, SqliteValue)> = vec![
        (stored(-5i8), SqliteValue::Integer(-5)),
        (stored(300i16), SqliteValue::Integer(300)),
        (stored(i32::MIN), SqliteValue::Integer(i32::MIN.into())),
        (stored(i64::MAX), SqliteValue::Integer(i64::MAX)),
        (stored(255u8), SqliteValue::Integer(255)),
        (stored(u32::MAX), SqliteValue::Integer(u32::MAX.into())),
        (stored(7u64), SqliteValue::Integer(7)),
        (stored(1.5f32), SqliteValue::Real(1.5)),
        (stored(-0.25f64), SqliteValue::Real(-0.25)),
        (stored(true), SqliteValue::Integer(1)),
        (stored(false), SqliteValue::Integer(0)),
        (stored("borrowed"), text("borrowed")),
        (stored(String::from("owned")), text("owned")),
        (stored(&String::from("by reference")), text("by reference")),
        (stored(vec![0u8, 255]), SqliteValue::Blob(vec![0, 255])),
        (stored(&[1u8, 2][..]), SqliteValue::Blob(vec![1, 2])),
        (stored(None::<i64>), SqliteValue::Null),
        (stored(Some("x")), text("x")),
        (stored(Json(vec![1i64, 2])), text("[1,2]")),
        (stored(Json(None::<i64>)), text("null")),
        (stored("'); DROP TABLE users; --"), text("'); DROP TABLE users; --")),
    ];
    for (i, (got, expected)) in cases.iter().enumerate() {
        assert_eq!(got, expected, "case {i}");
    }

    assert_eq!(stored_row(-5i8).try_get::<i8, _>("v").unwrap(), -5);
    assert_eq!(stored_row(u32::MAX).try_get::<u32, _>("v").unwrap(), u32::MAX);
    assert_eq!(stored_row(1.5f32).try_get::<f32, _>("v").unwrap(), 1.5);
    assert!(stored_row(true).try_get::<bool, _>("v").unwrap());
    let row = stored_row("borrowed");
    assert_eq!(row.try_get::<&str, _>("v").unwrap(), "borrowed");
    assert_eq!(stored_row(vec![0u8, 255]).try_get::<Vec<u8>, _>("v").unwrap(), [0, 255]);
    let row = stored_row(&[1u8, 2][..]);
    assert_eq!(row.try_get::<&[u8], _>("v").unwrap(), [1, 2]);
    assert_eq!(stored_row(None::<&str>).try_get::<Option<&str>, _>("v").unwrap(), None);
    assert_eq!(stored_row(Json(vec![1i64, 2])).try_get::<Json<Vec<i64>>, _>("v").unwrap().0, [1, 2]);
    // Text is not bytes, nor bytes text.
    assert!(stored_row("x").try_get::<Vec<u8>, _>("v").is_err());
    assert!(stored_row(vec![1u8]).try_get::<String, _>("v").is_err());
}

#[test]
fn query_api_binds_arguments_and_reports_failures_as_errors() {
    let conn = connection();
    conn.execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);").unwrap();
    let insert = "INSERT INTO t (id, name) VALUES (?, ?)";
    assert_eq!(kelp::query(insert).bind(1i64).bind("ada").execute(&conn).unwrap(), 1);
    assert_eq!(kelp::query(insert).bind(2i64).bind("grace").execute(&conn).unwrap(), 1);
    let count: i64 = kelp::query_scalar("SELECT count(*) FROM t").fetch_one(&conn).unwrap();
    assert_eq!(count, 2);
    let names: Vec<String> = kelp::query_scalar("SELECT name FROM t ORDER BY id").fetch_all(&conn).unwrap();
    assert_eq!(names, ["ada", "grace"]);

    // SQLite's own errors, an argument that cannot be encoded, no row where one is required.
    let err = kelp::query(insert).bind(3i64).bind("ada").execute(&conn).unwrap_err();
    assert!(matches!(&err, kelp::Error::Database(_)), "{err:?}");
    assert!(err.to_string().contains("UNIQUE constraint failed: t.name"), "{err}");
    let err = kelp::query(insert).bind(3i64).execute(&conn).unwrap_err();
    assert!(matches!(err, kelp::Error::Database(_)), "{err:?}");
    let err = kelp::query(insert).bind(u64::MAX).bind("big").execute(&conn).unwrap_err();
    assert_eq!(err.to_string(), "error occurred while encoding a value: out of range integral type conversion attempted");
    let err = kelp::query("SELECT * FROM t WHERE id = ?").bind(9i64).fetch_one(&conn).unwrap_err();
    assert!(matches!(err, kelp::Error::RowNotFound), "{err:?}");
    assert!(kelp::query("SELEKT 1").fetch_all(&conn).is_err());
    assert_eq!(kelp::query_scalar::<i64>("SELECT count(*) FROM t").fetch_one(&conn).unwrap(), 2);
}

#[test]
fn a_pool_shares_one_database_file() {
    let dir = std::env::temp_dir().join(format!("kelp-e2e-pool-{}", std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let path = dir.join("pool.sqlite");
    let _ = std::fs::remove_file(&path);
    let pool = SqlitePool::connect(&path).unwrap();
    kelp::query("CREATE TABLE t (x INTEGER)").execute(&pool).unwrap();
    kelp::query("INSERT INTO t VALUES (?)").bind(5i64).execute(&pool).unwrap();
    let other = pool.acquire().unwrap();
    assert_eq!(other.path(), Some(path.as_path()));
    assert_eq!(kelp::query_scalar::<i64>("SELECT x FROM t").fetch_one(&other).unwrap(), 5);
    drop((pool, other));
    std::fs::remove_dir_all(&dir).unwrap();
}

#[test]
fn json_reader_accepts_documents_and_rejects_malformed_ones() {
    let doc = JsonValue::parse(r#" {"a": [1, -2.5e1, true, null], "s": "q\"\u00e9\ud83d\ude00\n"} "#).unwrap();
    assert_eq!(doc.get("s"), Some(&JsonValue::String("q\"é😀\n".into())));
    assert_eq!(JsonValue::parse(&doc.to_text()).unwrap(), doc);
    assert_eq!(doc.field::<Vec<Option<f64>>>("a").unwrap_err().to_string(), "field `a`: expected a number, found a boolean");

    let deep = "[".repeat(10_000) + &"]".repeat(10_000);
    for bad in ["", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "nul", "1 2", "\"\\ud800\"", deep.as_str()] {
        assert!(JsonValue::parse(bad).is_err(), "accepted {bad:.20}");
    }
}
