//! `#[derive(Type)]` on PostgreSQL: string-backed enums as enum types and named structs as
//! composite types, created on the server with `CREATE TYPE`, written as arguments and read
//! back, alone, in arrays and nested; the default type names and `type_name`.

use kelp::postgres::{self, PgHasArrayType, Postgres};
use kelp::{FromRow, Type};
use kelp_postgres::connection;

// Named `mood` by default; the labels are the variants' strings.
#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[kelp(rename_all = "lowercase")]
enum Mood {
    Happy,
    #[kelp(rename = "so-so")]
    SoSo,
    Sad,
}

// Named as written in `type_name`; no array type.
#[derive(Debug, PartialEq, Clone, Copy, Type)]
#[kelp(type_name = "traffic_light", no_pg_array)]
enum Light {
    Red,
    Green,
}

// Named `geo_point` by default.
#[derive(Debug, PartialEq, Clone, Type)]
struct GeoPoint {
    x: f64,
    y: f64,
}

#[derive(Debug, PartialEq, Clone, Type)]
#[kelp(type_name = "inventory_item")]
struct Item {
    name: String,
    count: i32,
    price: Option<f64>,
    tags: Vec<String>,
    mood: Mood,
    at: GeoPoint,
}

#[derive(Debug, PartialEq, FromRow)]
struct Stock {
    item: Item,
    items: Vec<Item>,
}

fn has_array<T: PgHasArrayType + Type<Postgres>>() -> String {
    <Vec<T> as Type<Postgres>>::type_info().name().to_owned()
}

#[test]
fn type_names_default_to_snake_case_or_type_name() {
    assert_eq!(<Mood as Type<Postgres>>::type_info().name(), "mood");
    assert_eq!(<Light as Type<Postgres>>::type_info().name(), "traffic_light");
    assert_eq!(<GeoPoint as Type<Postgres>>::type_info().name(), "geo_point");
    assert_eq!(<Item as Type<Postgres>>::type_info().name(), "inventory_item");
    assert_eq!(has_array::<Mood>(), "_mood");
    assert_eq!(has_array::<Item>(), "_inventory_item");
}

#[test]
fn enums_round_trip_through_enum_types() {
    let conn = connection("derived_enums");
    conn.execute_batch(
        "CREATE TYPE mood AS ENUM ('happy', 'so-so', 'sad', 'angry');
         CREATE TYPE traffic_light AS ENUM ('Red', 'Green');
         CREATE TABLE t (id INT4, m mood, ms mood[], l traffic_light)",
    )
    .unwrap();
    postgres::query("INSERT INTO t VALUES (1, $1, $2, $3)")
        .bind(Mood::SoSo)
        .bind(vec![Mood::Sad, Mood::Happy])
        .bind(Light::Green)
        .execute(&conn)
        .unwrap();
    let m: Mood = postgres::query_scalar("SELECT m FROM t").fetch_one(&conn).unwrap();
    assert_eq!(m, Mood::SoSo);
    let label: String = postgres::query_scalar("SELECT m::text FROM t").fetch_one(&conn).unwrap();
    assert_eq!(label, "so-so");
    let ms: Vec<Mood> = postgres::query_scalar("SELECT ms FROM t").fetch_one(&conn).unwrap();
    assert_eq!(ms, vec![Mood::Sad, Mood::Happy]);
    let nullable: Vec<Option<Mood>> =
        postgres::query_scalar("SELECT ARRAY[NULL, 'sad']::mood[]").fetch_one(&conn).unwrap();
    assert_eq!(nullable, vec![None, Some(Mood::Sad)]);
    let l: Light = postgres::query_scalar("SELECT l FROM t").fetch_one(&conn).unwrap();
    assert_eq!(l, Light::Green);
    let found: i32 = postgres::query_scalar("SELECT id FROM t WHERE m = $1").bind(Mood::SoSo).fetch_one(&conn).unwrap();
    assert_eq!(found, 1);

    // A label the enum has no variant for, and a column of another type.
    let e = postgres::query_scalar::<Mood>("SELECT 'angry'::mood").fetch_one(&conn).unwrap_err().to_string();
    assert!(e.contains("invalid value \"angry\" for enum Mood"), "{e}");
    let e = postgres::query_scalar::<Mood>("SELECT 'sad'::text").fetch_one(&conn).unwrap_err().to_string();
    assert!(e.contains("mismatched types"), "{e}");
    let e = postgres::query_scalar::<Light>("SELECT 'sad'::mood").fetch_one(&conn).unwrap_err().to_string();
    assert!(e.contains("mismatched types"), "{e}");
}

#[test]
fn structs_round_trip_through_composite_types() {
    let conn = connection("derived_composites");
    conn.execute_batch(
        "CREATE TYPE mood AS ENUM ('happy', 'so-so', 'sad');
         CREATE TYPE geo_point AS (x FLOAT8, y FLOAT8);
         CREATE TYPE inventory_item AS (name TEXT, count INT4, price FLOAT8, tags TEXT[], mood mood, at geo_point);
         CREATE TABLE stock (item inventory_item, items inventory_item[])",
    )
    .unwrap();
    let bolt = Item {
        name: "bolt".into(),
        count: 12,
        price: Some(0.25),
        tags: vec!["m4".into(), "steel".into()],
        mood: Mood::Happy,
        at: GeoPoint { x: 1.5, y: -2.0 },
    };
    let nut = Item { name: "nut".into(), count: 0, price: None, tags: vec![], mood: Mood::SoSo, at: GeoPoint { x: 0.0, y: 0.0 } };
    postgres::query("INSERT INTO stock VALUES ($1, $2)")
        .bind(bolt.clone())
        .bind(vec![nut.clone(), bolt.clone()])
        .execute(&conn)
        .unwrap();
    let stock: Stock = postgres::query_as("SELECT item, items FROM stock").fetch_one(&conn).unwrap();
    assert_eq!(stock, Stock { item: bolt.clone(), items: vec![nut.clone(), bolt.clone()] });

    // The server reads the fields in order, NULLs included.
    let text: String = postgres::query_scalar("SELECT (items[1]).name || ':' || coalesce((items[1]).price::text, 'null') || ':' || ((item).at).y FROM stock")
        .fetch_one(&conn)
        .unwrap();
    assert_eq!(text, "nut:null:-2");
    let point: GeoPoint = postgres::query_scalar("SELECT ROW(3, 4)::geo_point").fetch_one(&conn).unwrap();
    assert_eq!(point, GeoPoint { x: 3.0, y: 4.0 });
    let none: Option<GeoPoint> = postgres::query_scalar("SELECT NULL::geo_point").fetch_one(&conn).unwrap();
    assert_eq!(none, None);
    let found: i64 = postgres::query_scalar("SELECT count(*) FROM stock WHERE (item).at = $1::geo_point")
        .bind(GeoPoint { x: 1.5, y: -2.0 })
        .fetch_one(&conn)
        .unwrap();
    assert_eq!(found, 1);
}

#[test]
fn a_composite_of_other_fields_is_refused() {
    let conn = connection("derived_composite_mismatch");
    conn.execute_batch("CREATE TYPE geo_point AS (x FLOAT8, y FLOAT8, z FLOAT8); CREATE TABLE t (p geo_point)").unwrap();
    let e = postgres::query("INSERT INTO t VALUES ($1)")
        .bind(GeoPoint { x: 1.0, y: 2.0 })
        .execute(&conn)
        .unwrap_err()
        .to_string();
    assert!(e.contains("cannot bind a record of 2 fields to a parameter of type geo_point, which has 3"), "{e}");
    let e = postgres::query_scalar::<GeoPoint>("SELECT ROW(1, 2, 3)::geo_point").fetch_one(&conn).unwrap_err().to_string();
    assert!(e.contains("3 fields") && e.contains("2 were read"), "{e}");
    conn.execute_batch("DROP TABLE t; DROP TYPE geo_point; CREATE TYPE geo_point AS (x FLOAT8, y TEXT)").unwrap();
    let e = postgres::query_scalar::<GeoPoint>("SELECT ROW(1, 'a')::geo_point").fetch_one(&conn).unwrap_err().to_string();
    assert!(e.contains("field 2 of the record"), "{e}");
}
