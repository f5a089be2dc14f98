//! A tour of the kelp macros on the stand-in runtime and SQLite: a database file, the embedded
//! migrations applied to it, rows written and read through the derives, checked queries
//! (`queries.rs`); `#[kelp::test]` tests in `tests.rs`.

mod derives;
mod migrations;
mod queries;
mod rows;
#[cfg(test)]
mod tests;

use std::path::{Path, PathBuf};

use kelp::sqlite::SqliteConnection;

/// `demo.sqlite` beside the program, under target/; made anew on every run.
fn database_path() -> std::io::Result<PathBuf> {
    let path = std::env::current_exe()?.with_file_name("demo.sqlite");
    for stale in [path.clone(), path.with_extension("sqlite-journal")] {
        match std::fs::remove_file(&stale) {
            Err(e) if e.kind() != std::io::ErrorKind::NotFound => return Err(e),
            _ => {}
        }
    }
    Ok(path)
}

fn run() -> Result<(), Box<dyn std::error::Error>> {
    let path = database_path()?;
    let shown = std::env::current_dir().ok().and_then(|dir| path.strip_prefix(dir).ok().map(Path::to_owned));
    println!("kelp demo on SQLite {}, database {}", kelp::sqlite::version(), shown.as_deref().unwrap_or(&path).display());
    println!();
    let conn = SqliteConnection::open(&path)?;
    migrations::apply(&conn)?;
    println!();
    rows::print_rows(&conn)?;
    println!();
    derives::print_derives(&conn)?;
    println!();
    queries::print_queries(&conn)?;
    Ok(())
}

fn main() {
    if let Err(e) = run() {
        eprintln!("demo failed: {e}");
        std::process::exit(1);
    }
}
