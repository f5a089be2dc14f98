//! The field options of `#[derive(FromRow)]` on the `shops` table, and a standalone `Encode` /
//! `Decode` pair. To see the code a derive generates, give the item to kelp-expand:
//!
//!     echo '#[repr(i16)] enum Level { Low = 1, High = 2 }' | build/kelp-expand Type

use kelp::json::{FromJson, JsonValue};
use kelp::sqlite::SqliteConnection;
use kelp::types::Json;
use kelp::{FromRow, Row as _};

/// A percentage stored as an integer column; values above 100 are refused when read.
#[derive(Debug, Clone, Copy, PartialEq)]
struct Percent(u8);

impl TryFrom<i64> for Percent {
    type Error = String;
    fn try_from(v: i64) -> Result<Self, String> {
        u8::try_from(v).ok().filter(|p| *p <= 100).map(Percent).ok_or_else(|| format!("{v} is not a percentage"))
    }
}

/// Read from the same row as the struct that flattens it.
#[derive(Debug, FromRow)]
#[kelp(rename_all = "camelCase")]
struct Address {
    street_name: String,
    city: String,
}

/// Labels stored as a JSON array, possibly NULL.
#[derive(Debug, Default)]
struct Labels(Vec<String>);

impl FromJson for Labels {
    fn from_json(value: &JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Vec::<String>::from_json(value).map(Labels)
    }
}

/// A row with every field option; missing columns fall back to `Default` (the container's).
#[derive(Debug, FromRow)]
#[kelp(default)]
struct Shop {
    #[kelp(rename = "shop_name")]
    name: String,
    #[kelp(try_from = "i64")]
    discount: Percent,
    #[kelp(flatten)]
    address: Address,
    #[kelp(json(nullable))]
    labels: Option<Labels>,
    #[kelp(skip)]
    visits: u32,
}

impl Default for Shop {
    fn default() -> Self {
        Shop {
            name: "(unnamed)".into(),
            discount: Percent(0),
            address: Address { street_name: String::new(), city: String::new() },
            labels: None,
            visits: 0,
        }
    }
}

/// A wrapper with its own Encode and Decode, without Type.
#[derive(Debug, PartialEq, kelp::Encode, kelp::Decode)]
struct Celsius(f64);

/// Stored as a small integer: Encode and Decode through `i64`.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Encode, kelp::Decode)]
#[repr(i64)]
enum Priority {
    Low = 1,
    High = 10,
}

/// Prints shops read through the field options and values round-tripped through Encode/Decode.
pub fn print_derives(conn: &SqliteConnection) -> kelp::Result<()> {
    println!("field options of #[derive(FromRow)] (shops table):");
    let insert = r#"insert into shops (shop_name, discount, "streetName", city, labels) values (?, ?, ?, ?, ?)"#;
    let labels = vec!["books".to_string(), "maps".to_string()];
    kelp::query(insert).bind("Corner Books").bind(15i64).bind("Elm Row").bind("Leith").bind(Json(&labels)).execute(conn)?;
    kelp::query(insert).bind("Quay Maps").bind(140i64).bind("Quay").bind("Hull").bind(None::<&str>).execute(conn)?;
    let shop: Shop = kelp::query_as("select * from shops where discount <= 100").fetch_one(conn)?;
    println!(
        "  {} at {}, {}: {}% off, labels {:?}, visits {} (skipped)",
        shop.name,
        shop.address.street_name,
        shop.address.city,
        shop.discount.0,
        shop.labels.map(|l| l.0).unwrap_or_default(),
        shop.visits
    );
    let sparse: Shop = kelp::query_as(r#"select "streetName", city from shops where city = 'Hull'"#).fetch_one(conn)?;
    println!("  columns not selected take the container default: {:?}, {}% off", sparse.name, sparse.discount.0);
    match kelp::query_as::<Shop>("select * from shops where discount > 100").fetch_one(conn) {
        Ok(shop) => println!("  unexpected: {shop:?}"),
        Err(e) => println!("  a failing try_from names its column: {e}"),
    }

    println!("standalone #[derive(Encode, Decode)], bound and selected back:");
    let row = kelp::query("select ? as c, ? as low, ? as high, 5 as five")
        .bind(Celsius(21.5))
        .bind(Priority::Low)
        .bind(Priority::High)
        .fetch_one(conn)?;
    println!("  {:?} -> {:?}", Celsius(21.5), row.try_get_unchecked::<Celsius, _>("c")?);
    println!("  {:?}, {:?} -> {:?}, {:?}", Priority::Low, Priority::High, row.try_get_unchecked::<Priority, _>("low")?, row.try_get_unchecked::<Priority, _>("high")?);
    match row.try_get_unchecked::<Priority, _>("five") {
        Ok(p) => println!("  unexpected: {p:?}"),
        Err(e) => println!("  5 is no Priority: {e}"),
    }
    Ok(())
}
