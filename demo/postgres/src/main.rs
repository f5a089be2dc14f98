//! The demo program on PostgreSQL: the embedded migrations applied to the database that
//! `DATABASE_URL` names, in a schema of the demo's own (`kelp_demo`, made anew on every run),
//! rows written and read through the derives, and checked queries, typed from the schema at
//! compile time (from the query data in .kelp/ when built offline).

use kelp::json::{FromJson, JsonValue, ToJson};
use kelp::migrate::{MigrationType, Migrator};
use kelp::postgres::PgConnection;
use kelp::types::Json;
use kelp::FromRow;

static MIGRATOR: Migrator = kelp::migrate!("./migrations");

/// The schema the demo works in; nothing outside it is touched.
const SCHEMA: &str = "kelp_demo";

/// Stored as an integer column: `#[repr(i32)]` names the column type (`integer`).
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[repr(i32)]
enum Status {
    Active = 1,
    Suspended = 2,
}

/// Stored as text: written as its name (`as_str`), read back through `TryFrom<String>`.
#[derive(Debug, Clone, Copy, PartialEq)]
enum Plan {
    FreeTier,
    Professional,
}

impl Plan {
    fn as_str(self) -> &'static str {
        match self {
            Plan::FreeTier => "free_tier",
            Plan::Professional => "pro",
        }
    }
}

impl TryFrom<String> for Plan {
    type Error = String;
    fn try_from(s: String) -> Result<Self, String> {
        match s.as_str() {
            "free_tier" => Ok(Plan::FreeTier),
            "pro" => Ok(Plan::Professional),
            _ => Err(format!("unknown plan {s:?}")),
        }
    }
}

/// Stored as its single field (`bigint`).
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[kelp(transparent)]
struct UserId(i64);

/// Stored as a JSON document (`jsonb`).
#[derive(Debug, Default, PartialEq)]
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

/// One row of the `users` table (migrations/).
#[derive(Debug, FromRow)]
struct User {
    id: UserId,
    name: String,
    email: Option<String>,
    status: Status,
    #[kelp(try_from = "String")]
    plan: Plan,
    #[kelp(json(nullable), default)]
    prefs: Option<Prefs>,
}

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

/// A row of the `shops` table with every field option of `#[derive(FromRow)]`.
#[derive(Debug, FromRow)]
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

/// A user type that `query_as!` fills, a field per column.
struct Contact {
    name: String,
    email: Option<String>,
}

/// Makes the demo's schema anew and works in it for the rest of the connection.
fn fresh_schema(conn: &PgConnection) -> kelp::Result<()> {
    conn.execute_batch(&format!("drop schema if exists {SCHEMA} cascade; create schema {SCHEMA}; set search_path = {SCHEMA}"))
}

fn kind(migration_type: MigrationType) -> &'static str {
    match migration_type {
        MigrationType::Simple => "simple",
        MigrationType::ReversibleUp => "up",
        MigrationType::ReversibleDown => "down",
    }
}

/// Prints every embedded migration, applies them, and prints what the database recorded.
fn apply_migrations(conn: &PgConnection) -> kelp::Result<()> {
    println!("embedded migrations ({}):", MIGRATOR.migrations.len());
    for m in MIGRATOR.iter() {
        let first_line = m.sql.lines().find(|l| !l.starts_with("--")).unwrap_or("");
        let no_tx = if m.no_tx { "no-tx" } else { "" };
        println!("  {:>3} {:<6} {:<26} {:<6} {}", m.version, kind(m.migration_type), m.description, no_tx, first_line);
    }
    MIGRATOR.run(conn)?;
    #[derive(FromRow)]
    struct Applied(i64, String, bool);
    let applied: Vec<Applied> =
        kelp::postgres::query_as("select version, description, success from _kelp_migrations order by version").fetch_all(conn)?;
    println!("applied, as recorded in {SCHEMA}.{}:", kelp::postgres::MIGRATIONS_TABLE);
    for Applied(version, description, success) in applied {
        println!("  {version:>3} {description:<26} {}", if success { "ok" } else { "FAILED" });
    }
    Ok(())
}

/// Writes the users through arguments of the user types and reads them back with FromRow.
fn print_rows(conn: &PgConnection) -> kelp::Result<()> {
    println!("rows written through arguments of user types, read back with #[derive(FromRow)]:");
    let insert = "insert into users (id, name, email, status, plan, prefs) values ($1, $2, $3, $4, $5, $6)";
    let dark = Prefs { theme: "dark".into() };
    let users = [
        (UserId(1), "ada", Some("ada@example.org"), Status::Active, Plan::FreeTier, Some(Json(&dark))),
        (UserId(2), "grace", None, Status::Suspended, Plan::Professional, None),
    ];
    for (id, name, email, status, plan, prefs) in users {
        kelp::postgres::query(insert).bind(id).bind(name).bind(email).bind(status).bind(plan.as_str()).bind(prefs).execute(conn)?;
    }
    let users: Vec<User> = kelp::postgres::query_as("select * from users order by id").fetch_all(conn)?;
    for user in &users {
        let theme = user.prefs.as_ref().map_or("(default)", |p| p.theme.as_str());
        println!(
            "  user {:<2} {:<6} email {:<16} {:<10} {:<13} theme {}",
            user.id.0,
            user.name,
            user.email.as_deref().unwrap_or("(none)"),
            format!("{:?}", user.status),
            format!("{:?}", user.plan),
            theme
        );
    }
    println!("a bad stored value, as the user sees it:");
    kelp::postgres::query("update users set status = 9 where id = 2").execute(conn)?;
    match kelp::postgres::query_as::<User>("select * from users order by id").fetch_all(conn) {
        Ok(users) => println!("  unexpected: {users:?}"),
        Err(e) => println!("  select * from users: {e}"),
    }
    kelp::postgres::query("update users set status = 2 where id = 2").execute(conn)?;
    Ok(())
}

/// The field options of `#[derive(FromRow)]` on the `shops` table.
fn print_shops(conn: &PgConnection) -> kelp::Result<()> {
    println!("field options of #[derive(FromRow)] (shops table):");
    let insert = r#"insert into shops (shop_name, discount, "streetName", city, labels) values ($1, $2, $3, $4, $5)"#;
    let labels = vec!["books".to_string(), "maps".to_string()];
    kelp::postgres::query(insert).bind("Corner Books").bind(15i64).bind("Elm Row").bind("Leith").bind(Json(&labels)).execute(conn)?;
    kelp::postgres::query(insert).bind("Quay Maps").bind(140i64).bind("Quay").bind("Hull").bind(None::<Json<&Vec<String>>>).execute(conn)?;
    let shop: Shop = kelp::postgres::query_as("select * from shops where discount <= 100").fetch_one(conn)?;
    println!(
        "  {} at {}, {}: {}% off, labels {:?}, visits {} (skipped)",
        shop.name,
        shop.address.street_name,
        shop.address.city,
        shop.discount.0,
        shop.labels.map(|l| l.0).unwrap_or_default(),
        shop.visits
    );
    match kelp::postgres::query_as::<Shop>("select * from shops where discount > 100").fetch_one(conn) {
        Ok(shop) => println!("  unexpected: {shop:?}"),
        Err(e) => println!("  a failing try_from names its column: {e}"),
    }
    Ok(())
}

/// The checked queries of the SQLite demo, with PostgreSQL's `$N` placeholders.
fn print_queries(conn: &PgConnection) -> kelp::Result<()> {
    println!("checked queries (typed from the schema at compile time):");
    for (user_id, item) in [(1i64, "atlas"), (1, "compass")] {
        kelp::query!("insert into orders (user_id, item) values ($1, $2)", user_id, item).execute(conn)?;
    }

    // `id: i64` (bigint), `name: String` (NOT NULL), `email: Option<String>` (nullable).
    for user in kelp::query!("select id, name, email from users order by id").fetch_all(conn)? {
        println!("  query!        user {} {:<6} email {:?}", user.id, user.name, user.email);
    }

    // The argument is checked against the parameter's type: a `&str` here is rustc's error.
    let contact: Contact = kelp::query_as!(Contact, "select name, email from users where id = $1", 1i64).fetch_one(conn)?;
    println!("  query_as!     Contact {{ name: {:?}, email: {:?} }}", contact.name, contact.email);

    let name: String = kelp::query_scalar!("select name from users where id = $1", 2i64).fetch_one(conn)?;
    println!("  query_scalar! user 2 is {name}");

    // `orders.item` is NOT NULL, but on the outer side of a LEFT JOIN it is NULL for a user
    // without orders: the field is an `Option<String>`. On PostgreSQL an outer join makes every
    // column nullable; `"name!"` says that the inner side's is not.
    let sql_rows = kelp::query!(
        r#"select users.name as "name!", orders.item from users left join orders on orders.user_id = users.id order by users.id, orders.id"#
    )
    .fetch_all(conn)?;
    for row in sql_rows {
        println!("  left join     {:<6} {}", row.name, row.item.as_deref().unwrap_or("(no orders)"));
    }

    // The alias overrides what was inferred: `email!` asserts what the WHERE clause ensures.
    let emails: Vec<String> =
        kelp::query_scalar!(r#"select email as "email!" from users where email is not null order by id"#).fetch_all(conn)?;
    println!("  override      emails {emails:?}");
    Ok(())
}

fn run() -> Result<(), Box<dyn std::error::Error>> {
    let url = std::env::var("DATABASE_URL").map_err(|_| "DATABASE_URL must name a PostgreSQL database (postgres://...)")?;
    let conn = PgConnection::connect(&url)?;
    let version: String = kelp::postgres::query_scalar("show server_version").fetch_one(&conn)?;
    println!("kelp demo on PostgreSQL {version}, schema {SCHEMA}");
    println!();
    fresh_schema(&conn)?;
    apply_migrations(&conn)?;
    println!();
    print_rows(&conn)?;
    println!();
    print_shops(&conn)?;
    println!();
    print_queries(&conn)?;
    Ok(())
}

fn main() {
    if let Err(e) = run() {
        eprintln!("demo failed: {e}");
        std::process::exit(1);
    }
}
