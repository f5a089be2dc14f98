//! A checked query. Its back end reads the build settings, finds the data source (here the
//! database named by `DATABASE_URL`), then hands the query to a database driver; the stand-in
//! runtime has none, so this example does not compile: `./demo-run` shows the compiler's
//! message (`cargo build -p demo --features query-demo --example query`).

fn main() {
    let _user = kelp::query!("SELECT id, name FROM users WHERE id = ?", 1i64);
}
