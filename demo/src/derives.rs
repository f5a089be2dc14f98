//! The field options of `#[derive(FromRow)]` and a standalone `Encode` / `Decode` pair, on rows of
//! the in-memory database. To see the code a derive generates, give the item to kelp-expand:
//!
//!     echo '#[repr(i16)] enum Level { Low = 1, High = 2 }' | build/kelp-expand Type

use kelp::json::{FromJson, JsonValue};
use kelp::mem::{self, MemRow, MemValue};
use kelp::FromRow;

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

/// Prints rows read through the field options and values round-tripped through Encode/Decode.
pub fn print_derives() -> Result<(), kelp::Error> {
    println!("field options of #[derive(FromRow)]:");
    let row = MemRow::new()
        .with("shop_name", "Corner Books")
        .with("discount", 15i64)
        .with("streetName", "Elm Row")
        .with("city", "Leith")
        .with("labels", MemValue::json(r#"["books", "maps"]"#));
    let shop = Shop::from_row(&row)?;
    println!(
        "  {} at {}, {}: {}% off, labels {:?}, visits {} (skipped)",
        shop.name,
        shop.address.street_name,
        shop.address.city,
        shop.discount.0,
        shop.labels.map(|l| l.0).unwrap_or_default(),
        shop.visits
    );
    let sparse = MemRow::new().with("streetName", "Quay").with("city", "Hull");
    println!("  missing columns take the container default: {:?}", Shop::from_row(&sparse)?.name);
    match Shop::from_row(&row.clone().with("discount", 140i64)) {
        Ok(shop) => println!("  unexpected: {shop:?}"),
        Err(e) => println!("  a failing try_from names its column: {e}"),
    }

    println!("standalone #[derive(Encode, Decode)]:");
    for (value, stored) in [(Celsius(21.5), MemValue::Float(21.5))] {
        let written = mem::encode(&value).map(|(v, _)| v).unwrap_or_default();
        let read: Result<Celsius, _> = mem::decode(&stored);
        println!("  {value:?} -> {written:?} -> {read:?}");
    }
    for priority in [Priority::Low, Priority::High] {
        let written = mem::encode(&priority).map(|(v, _)| v).unwrap_or_default();
        println!("  {priority:?} -> {written:?} -> {:?}", mem::decode::<Priority>(&written[0]).ok());
    }
    match mem::decode::<Priority>(&MemValue::Int(5)) {
        Ok(p) => println!("  unexpected: {p:?}"),
        Err(e) => println!("  5 is no Priority: {e}"),
    }
    Ok(())
}
