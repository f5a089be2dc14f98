// What the SQLite driver reports at a query's SQL, and what rustc itself reports at the query
// for the code the driver generates.
//@ env DATABASE_URL=sqlite://ui.db

struct User {
    id: i64,
    name: String,
    email: Option<String>,
}

struct Short {
    id: i64,
}

struct Mistyped {
    id: String,
    name: String,
    email: Option<String>,
}

fn sql_errors() {
    let _ = kelp::query!("SELEC id FROM users"); //~ ERROR error returned from SQLite: near "SELEC": syntax error at line 1, column 1: @ "SELEC id FROM users"
    let _ = kelp::query!("SELECT nope FROM users"); //~ ERROR error returned from SQLite: no such column: nope @ "SELECT nope FROM users"
    let _ = kelp::query!("SELECT 1; SELECT 2"); //~ ERROR the query must be a single SQL statement; another one follows the first at line 1, column 11 @ "SELECT 1; SELECT 2"
    let _ = kelp::query_file!("./queries/sqlite_bad.sql"); //~ ERROR near "=": syntax error at line 3, column 14: @ "./queries/sqlite_bad.sql"
}

fn driver_errors(id: i64) {
    let _ = kelp::query!("SELECT id FROM users WHERE id = ? AND name = ?", id); //~ ERROR the query takes 2 arguments but 1 argument was given @ "SELECT id FROM users WHERE id = ? AND name = ?"
    let _ = kelp::query!("SELECT id FROM users", id); //~ ERROR the query takes 0 arguments but 1 argument was given
    let _ = kelp::query!("SELECT id + 1 AS next FROM users"); //~ ERROR column `next` has a type that cannot be inferred (no declared type); give it in the column's alias, as in `AS "next: i64"` @ "SELECT id + 1 AS next FROM users"
    let _ = kelp::query!("SELECT count(*) FROM users"); //~ ERROR column `count(*)` cannot be a field name; give it one with an alias
    let _ = kelp::query!("SELECT id, id FROM users"); //~ ERROR two columns are named `id`; give one of them an alias
    let _ = kelp::query!(r#"SELECT id AS "id: not a type" FROM users"#); //~ ERROR the alias of column `id: not a type` names no type
    let _ = kelp::query_scalar!("SELECT id, name FROM users"); //~ ERROR a scalar query must return exactly one column; this one returns 2 columns
}

fn rustc_errors() {
    let _ = kelp::query_as!(Short, "SELECT id, name FROM users"); //~ ERROR struct `Short` has no field named `name`
    let _ = kelp::query_as!(User, "SELECT id, name FROM users"); //~ ERROR missing field `email` in initializer of `User`
    let _ = kelp::query_as!(Mistyped, "SELECT id, name, email FROM users"); //~ ERROR `?` operator has incompatible types
    let not_encodable = vec![1i32];
    let _ = kelp::query!("SELECT id FROM users WHERE id = ?", not_encodable); //~ ERROR the trait bound `Vec<i32>: kelp::Type<Sqlite>` is not satisfied @ not_encodable
    //~| ERROR the trait bound `Vec<i32>: kelp::Encode<'_, Sqlite>` is not satisfied @ not_encodable
    let _ = kelp::query!(r#"SELECT name AS "name: UnknownType" FROM users"#); //~ ERROR cannot find type `UnknownType` in this scope
    //~| ERROR cannot find type `UnknownType` in this scope
}

fn main() {}
