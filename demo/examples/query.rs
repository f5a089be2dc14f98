//! A checked query whose data source no driver serves. Its back end reads the build settings,
//! finds the data source (the database named by `DATABASE_URL`), then hands the query to the
//! driver of the URL's scheme; the demo builds the macros with their SQLite driver only (no
//! `postgres` feature), so with a PostgreSQL URL this example does not compile: `./demo-run`
//! shows the compiler's message
//! (`DATABASE_URL=postgres://... cargo build -p demo --features query-demo --example query`).
//! The demo's own checked queries are in src/queries.rs; on PostgreSQL, in postgres/src/main.rs.

fn main() {
    let _user = kelp::query!("SELECT id, name FROM users WHERE id = ?", 1i64);
}
