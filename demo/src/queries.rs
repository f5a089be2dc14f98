//! Checked queries: `kelp::query!` and its kin check their SQL against the demo's schema while
//! the demo compiles, and type what they return from it. Without a database, as `./demo-run`
//! builds, they read what `cargo kelp prepare` wrote into demo/.kelp/.

use kelp::sqlite::SqliteConnection;

/// A user type that `query_as!` fills, a field per column: a missing field or a wrong type is
/// rustc's own error at the query.
pub struct Contact {
    pub name: String,
    pub email: Option<String>,
}

pub fn print_queries(conn: &SqliteConnection) -> kelp::Result<()> {
    println!("checked queries (typed from the schema at compile time):");
    for (user_id, item) in [(1i64, "atlas"), (1, "compass")] {
        kelp::query("insert into orders (user_id, item) values (?, ?)").bind(user_id).bind(item).execute(conn)?;
    }

    // A record type of the query's own: `id: i64`, `name: String` (NOT NULL), `email:
    // Option<String>` (nullable).
    for user in kelp::query!("select id, name, email from users order by id").fetch_all(conn)? {
        println!("  query!        user {} {:<6} email {:?}", user.id, user.name, user.email);
    }

    let contact: Contact = kelp::query_as!(Contact, "select name, email from users where id = ?", 1i64).fetch_one(conn)?;
    println!("  query_as!     Contact {{ name: {:?}, email: {:?} }}", contact.name, contact.email);

    let name: String = kelp::query_scalar!("select name from users where id = ?", 2i64).fetch_one(conn)?;
    println!("  query_scalar! user 2 is {name}");

    // `orders.item` is NOT NULL, but on the outer side of a LEFT JOIN it is NULL for a user
    // without orders: the field is an `Option<String>`.
    let sql_rows = kelp::query!(
        "select users.name, orders.item from users left join orders on orders.user_id = users.id order by users.id, orders.id"
    )
    .fetch_all(conn)?;
    for row in sql_rows {
        println!("  left join     {:<6} {}", row.name, row.item.as_deref().unwrap_or("(no orders)"));
    }

    // The alias overrides what was inferred: `email!` asserts what the WHERE clause ensures,
    // so the field is a `String`.
    let emails: Vec<String> =
        kelp::query_scalar!(r#"select email as "email!" from users where email is not null order by id"#).fetch_all(conn)?;
    println!("  override      emails {emails:?}");
    Ok(())
}
