//! `kelp::migrate!` embeds demo/migrations into the program: the files are read at compile time
//! and a change to one of them rebuilds the demo. The runtime applies them to the database.

use kelp::migrate::{MigrationType, Migrator};
use kelp::sqlite::SqliteConnection;

pub static MIGRATOR: Migrator = kelp::migrate!("./migrations");

fn kind(migration_type: MigrationType) -> &'static str {
    match migration_type {
        MigrationType::Simple => "simple",
        MigrationType::ReversibleUp => "up",
        MigrationType::ReversibleDown => "down",
    }
}

/// Prints every embedded migration, applies them, and prints what the database recorded.
pub fn apply(conn: &SqliteConnection) -> kelp::Result<()> {
    println!("embedded migrations ({}):", MIGRATOR.migrations.len());
    for m in MIGRATOR.iter() {
        let checksum: String = m.checksum.iter().take(6).map(|b| format!("{:02x}", b)).collect();
        let first_line = m.sql.lines().find(|l| !l.starts_with("--")).unwrap_or("");
        println!(
            "  {:>3} {:<6} {:<26} {:<6} sha384 {}...  {}",
            m.version,
            kind(m.migration_type),
            m.description,
            if m.no_tx { "no-tx" } else { "" },
            checksum,
            first_line
        );
    }
    MIGRATOR.run(conn)?;
    #[derive(kelp::FromRow)]
    struct Applied(i64, String, bool);
    let applied: Vec<Applied> =
        kelp::query_as("select version, description, success from _kelp_migrations order by version").fetch_all(conn)?;
    println!("applied, as recorded in {}:", kelp::sqlite::MIGRATIONS_TABLE);
    for Applied(version, description, success) in applied {
        println!("  {version:>3} {description:<26} {}", if success { "ok" } else { "FAILED" });
    }
    Ok(())
}
