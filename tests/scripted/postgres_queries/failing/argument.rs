// An argument of a wrong type: rustc's error at the argument.
fn main() {
    let conn = kelp::postgres::PgConnection::connect("").unwrap();
    let _ = kelp::query!("SELECT name FROM users WHERE id = $1 AND active = $2", "one", true).fetch_one(&conn);
}
