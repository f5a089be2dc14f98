//! `#[kelp::test]` on PostgreSQL: a database of its own per test, made from the template that
//! holds the package's migrations, with fixtures loaded, and dropped afterwards.

use kelp::postgres::{self, PgConnection, PgPool};

fn database_name(conn: &PgConnection) -> String {
    postgres::query_scalar("SELECT current_database()::text").fetch_one(conn).unwrap()
}

#[kelp::test(fixtures("users"))]
async fn migrated_and_loaded(conn: PgConnection) {
    let names: Vec<String> = postgres::query_scalar("SELECT name FROM users ORDER BY id").fetch_all(&conn).unwrap();
    assert_eq!(names, ["ada", "brian"]);
    assert!(database_name(&conn).starts_with("_kelp_test_"));
}

#[kelp::test]
async fn each_test_its_own_database(conn: PgConnection, pool: PgPool) {
    postgres::query("INSERT INTO users (name) VALUES ('only here')").execute(&conn).unwrap();
    let count: i64 = postgres::query_scalar("SELECT count(*) FROM users").fetch_one(&pool).unwrap();
    assert_eq!(count, 1);
}

#[kelp::test(migrations = false)]
async fn without_migrations(conn: PgConnection) {
    let users: Option<String> = postgres::query_scalar("SELECT to_regclass('users')::text").fetch_one(&conn).unwrap();
    assert_eq!(users, None);
}
