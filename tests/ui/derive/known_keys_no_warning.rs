// Every known key on fields and variants, and no warning at all from the derives.
//@ check-warnings
#![allow(dead_code)]

use kelp::types::Json;

#[derive(kelp::FromRow)]
#[kelp(rename_all = "camelCase")]
struct Inner {
    street_name: String,
}

#[derive(kelp::FromRow)]
struct Row {
    #[kelp(rename = "n", default)]
    name: String,
    #[kelp(try_from = "i64")]
    age: u8,
    #[kelp(flatten)]
    inner: Inner,
    #[kelp(skip)]
    visits: u32,
    #[kelp(json(nullable))]
    labels: Option<Vec<String>>,
}

#[derive(kelp::Type)]
#[kelp(rename_all = "snake_case")]
enum Plan {
    #[kelp(rename = "free")]
    Free,
    Pro,
}

#[derive(kelp::Type)]
#[kelp(transparent)]
struct Id(i64);

fn main() {
    let _ = Json(1);
}
