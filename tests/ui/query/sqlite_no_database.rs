// A `DATABASE_URL` naming no SQLite file: the error is the environment's, at the invocation, and
// no file is created.
//@ env DATABASE_URL=sqlite://no_such.db

fn main() {
    let _ = kelp::query!("SELECT 1 AS one"); //~ ERROR /no_such.db: No such file or directory (os error 2) @ kelp::query!("SELECT 1 AS one")
}
