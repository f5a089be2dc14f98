//! The PostgreSQL runtime through rustc: every mapped type written and read back (NULLs,
//! arrays, JSON), rows by name and position, the derives' generic impls, argument checks that
//! refuse a value of another type, and connection errors.

use kelp::postgres::{self, PgConnection, PgRow, Postgres};
use kelp::types::Json;
use kelp::{Decode, Encode, FromRow, Row, Type};
use kelp_postgres::{connection, url};

#[derive(Debug, PartialEq, FromRow)]
struct Everything {
    b: bool,
    i2: i16,
    i4: i32,
    i8: i64,
    f4: f32,
    f8: f64,
    t: String,
    v: String,
    bytes: Vec<u8>,
    j: Json<Vec<i64>>,
    jb: Json<Vec<i64>>,
    ints: Vec<i32>,
    texts: Vec<Option<String>>,
    maybe: Option<i64>,
}

#[test]
fn every_mapped_type_round_trips() {
    let conn = connection("round_trip");
    conn.execute_batch(
        "CREATE TABLE t (b BOOL, i2 INT2, i4 INT4, i8 INT8, f4 FLOAT4, f8 FLOAT8, t TEXT, v VARCHAR(10),
                         bytes BYTEA, j JSON, jb JSONB, ints INT4[], texts TEXT[], maybe INT8)",
    )
    .unwrap();
    let inserted = postgres::query("INSERT INTO t VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)")
        .bind(true)
        .bind(-2i16)
        .bind(i32::MIN)
        .bind(i64::MAX)
        .bind(1.5f32)
        .bind(-0.25f64)
        .bind("text ünï")
        .bind(String::from("varchar"))
        .bind(vec![0u8, 255, 10])
        .bind(Json(vec![1i64, 2]))
        .bind(Json(vec![3i64]))
        .bind(vec![1i32, -1])
        .bind(vec![Some("a"), None])
        .bind(None::<i64>)
        .execute(&conn)
        .unwrap();
    assert_eq!(inserted, 1);
    let row: Everything = postgres::query_as("SELECT * FROM t").fetch_one(&conn).unwrap();
    assert_eq!(
        row,
        Everything {
            b: true,
            i2: -2,
            i4: i32::MIN,
            i8: i64::MAX,
            f4: 1.5,
            f8: -0.25,
            t: "text ünï".into(),
            v: "varchar".into(),
            bytes: vec![0, 255, 10],
            j: Json(vec![1, 2]),
            jb: Json(vec![3]),
            ints: vec![1, -1],
            texts: vec![Some("a".into()), None],
            maybe: None,
        }
    );
}

#[test]
fn rows_by_name_and_position() {
    let conn = connection("rows");
    let row: PgRow = postgres::query("SELECT 1::int4 AS one, 'two'::text AS two, NULL::int8 AS none").fetch_one(&conn).unwrap();
    assert_eq!(row.names().collect::<Vec<_>>(), ["one", "two", "none"]);
    assert_eq!(row.try_get::<i32, _>(0usize).unwrap(), 1);
    assert_eq!(row.try_get::<String, _>("two").unwrap(), "two");
    assert_eq!(row.try_get::<Option<i64>, _>("none").unwrap(), None);
    let errors = [
        row.try_get::<i32, _>("missing").unwrap_err().to_string(),
        row.try_get::<i32, _>(3usize).unwrap_err().to_string(),
        row.try_get::<i64, _>("one").unwrap_err().to_string(),
        row.try_get::<i64, _>("none").unwrap_err().to_string(),
    ];
    assert_eq!(errors[0], "no column found for name: missing");
    assert_eq!(errors[1], "column index out of bounds: the len is 3, but the index is 3");
    assert!(errors[2].contains("mismatched types") && errors[2].contains("int4"), "{}", errors[2]);
    assert!(errors[3].contains("unexpected NULL"), "{}", errors[3]);
}

// An argument is written in its parameter's own format, or refused: never read as another
// type's bytes.
#[test]
fn arguments_of_another_type_are_refused() {
    let conn = connection("arguments");
    conn.execute_batch("CREATE TABLE t (small INT2, n INT4, t TEXT, j JSONB)").unwrap();
    let refused = |sql: &str, q: postgres::Query<'_>| {
        let e = q.execute(&conn).expect_err(sql).to_string();
        assert!(e.contains("cannot bind") || e.contains("out of range"), "{sql}: {e}");
    };
    refused("text into int4", postgres::query("INSERT INTO t (n) VALUES ($1)").bind("1234"));
    refused("int into text", postgres::query("INSERT INTO t (t) VALUES ($1)").bind(5i32));
    refused("70000 into int2", postgres::query("INSERT INTO t (small) VALUES ($1)").bind(70000i32));
    refused("text into jsonb", postgres::query("INSERT INTO t (j) VALUES ($1)").bind("{}"));
    // A narrower integer widens; a wider one that fits narrows.
    postgres::query("INSERT INTO t (small, n) VALUES ($1, $2)").bind(7i64).bind(3i16).execute(&conn).unwrap();
    let n: i32 = postgres::query_scalar("SELECT n FROM t").fetch_one(&conn).unwrap();
    assert_eq!(n, 3);
}

#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[repr(i32)]
enum Level {
    Low = 1,
    High = 5,
}

#[derive(Debug, PartialEq, Type)]
#[kelp(transparent)]
struct UserId(i64);

#[derive(Debug, PartialEq, Clone, Copy, Encode)]
#[kelp(rename_all = "lowercase")]
enum Mood {
    Happy,
    Sad,
}

#[derive(Debug, PartialEq, FromRow)]
struct Person {
    id: UserId,
    #[kelp(rename = "lvl")]
    level: Level,
    #[kelp(default)]
    nickname: Option<String>,
}

// The derives are generic over the database: transparent wrappers, integer-backed enums, a
// string-backed enum as an argument of an enum type, and FromRow.
#[test]
fn derived_impls_run_on_postgres() {
    let conn = connection("derives");
    conn.execute_batch("CREATE TYPE mood AS ENUM ('happy', 'sad'); CREATE TABLE p (id INT8, lvl INT4, m mood)").unwrap();
    postgres::query("INSERT INTO p VALUES ($1, $2, $3)").bind(UserId(7)).bind(Level::High).bind(Mood::Sad).execute(&conn).unwrap();
    postgres::query("INSERT INTO p VALUES (0, 1, $1)").bind(Mood::Happy).execute(&conn).unwrap();
    let person: Person = postgres::query_as("SELECT id, lvl FROM p WHERE id = 7").fetch_one(&conn).unwrap();
    assert_eq!(person, Person { id: UserId(7), level: Level::High, nickname: None });
    let mood: String = postgres::query_scalar("SELECT m::text FROM p WHERE id = 7").fetch_one(&conn).unwrap();
    assert_eq!(mood, "sad");
    let bad = postgres::query_as::<Person>("SELECT 1::int8 AS id, 3::int4 AS lvl").fetch_one(&conn).unwrap_err();
    assert!(bad.to_string().contains("invalid value 3 for enum Level"), "{bad}");
    fn decode_only<'r, T: Decode<'r, Postgres>>() {}
    decode_only::<Level>();
}

#[test]
fn connection_errors_name_the_fault_but_not_the_password() {
    let good = url();
    let wrong = good.replace(&std::env::var("KELP_PG_PASSWORD").unwrap(), "not-the-password");
    assert_ne!(wrong, good);
    let e = PgConnection::connect(&wrong).unwrap_err().to_string();
    assert!(e.contains("password authentication failed"), "{e}");
    assert!(!e.contains("not-the-password"), "{e}");
    let e = PgConnection::connect(&good.replace("/kelp_test", "/no_such_database")).unwrap_err().to_string();
    assert!(e.contains("no_such_database"), "{e}");
}
