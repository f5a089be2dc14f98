//! Helpers of the PostgreSQL tests: each test works in a schema of its own on the server that
//! `DATABASE_URL` names (the throwaway server of `./test`).

use kelp::postgres::PgConnection;

/// The URL of the test server.
pub fn url() -> String {
    std::env::var("DATABASE_URL").expect("DATABASE_URL names the PostgreSQL server of the tests")
}

/// A connection whose `search_path` is a new, empty schema `name`, made afresh.
pub fn connection(name: &str) -> PgConnection {
    let conn = PgConnection::connect(&url()).expect("connecting to DATABASE_URL");
    conn.execute_batch(&format!("DROP SCHEMA IF EXISTS {name} CASCADE; CREATE SCHEMA {name}; SET search_path = {name}"))
        .expect("a schema of the test's own");
    conn
}
