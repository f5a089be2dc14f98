//! The derives at work: user types mapped to columns (`Type`) and rows mapped to a struct
//! (`FromRow`), read from rows of the in-memory database of the stand-in runtime.

use kelp::json::{FromJson, JsonValue};
use kelp::mem::{self, MemRow, MemValue};
use kelp::FromRow;

/// Stored as an integer column: `#[repr(i32)]` names the column type.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[repr(i32)]
enum Status {
    Active = 1,
    Suspended = 2,
}

/// Stored as text: each variant is written as its name in snake case.
#[derive(Debug, kelp::Encode)]
#[kelp(rename_all = "snake_case")]
enum Plan {
    FreeTier,
    #[kelp(rename = "pro")]
    Professional,
}

/// Stored as its single field.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[kelp(transparent)]
struct UserId(i64);

/// Stored as a JSON document; read by hand, since the demo has no serde.
#[derive(Debug, Default)]
struct Prefs {
    theme: String,
}

impl FromJson for Prefs {
    fn from_json(value: &JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Ok(Prefs { theme: value.field("theme")? })
    }
}

/// One row of the `users` table (demo/migrations).
#[derive(Debug, FromRow)]
struct User {
    id: UserId,
    name: String,
    email: Option<String>,
    status: Status,
    #[kelp(json, default)]
    prefs: Prefs,
}

/// The same columns, by position.
#[derive(Debug, FromRow)]
struct IdAndName(i64, String);

fn users() -> Vec<MemRow> {
    vec![
        MemRow::new()
            .with("id", 1i64)
            .with("name", "ada")
            .with("email", "ada@example.org")
            .with("status", 1i64)
            .with("prefs", MemValue::json(r#"{"theme": "dark"}"#)),
        MemRow::new().with("id", 2i64).with("name", "grace").with("email", MemValue::Null).with("status", 2i64),
    ]
}

/// Prints what the derived impls read and write.
pub fn print_rows() -> Result<(), kelp::Error> {
    println!("rows read with #[derive(FromRow)]:");
    for row in users() {
        let user = User::from_row(&row)?;
        let theme = if user.prefs.theme.is_empty() { "(default)" } else { &user.prefs.theme };
        println!(
            "  user {:<2} {:<6} email {:<18} {:<10} theme {}",
            user.id.0,
            user.name,
            user.email.as_deref().unwrap_or("(none)"),
            format!("{:?}", user.status),
            theme
        );
    }
    let IdAndName(id, name) = IdAndName::from_row(&users()[0])?;
    println!("  by position: id {id}, name {name}");

    let suspended = User::from_row(&users()[1])?.status == Status::Suspended;
    println!("  grace is suspended: {suspended}");

    let broken = MemRow::new().with("id", 3i64).with("name", "x").with("email", MemValue::Null).with("status", 9i64);
    match User::from_row(&broken) {
        Ok(user) => println!("  unexpected: {user:?}"),
        Err(e) => println!("  a row with status 9 is refused: {e}"),
    }

    println!("values written with #[derive(Encode)] / #[derive(Type)]:");
    let written = |v: Result<(Vec<MemValue>, kelp::encode::IsNull), _>| v.map(|(values, _)| values);
    println!("  {:?} -> {:?}", Status::Suspended, written(mem::encode(&Status::Suspended)).unwrap_or_default());
    println!("  {:?} -> {:?}", UserId(7), written(mem::encode(&UserId(7))).unwrap_or_default());
    for plan in [Plan::FreeTier, Plan::Professional] {
        println!("  {:?} -> {:?}", plan, written(mem::encode(&plan)).unwrap_or_default());
    }
    Ok(())
}
