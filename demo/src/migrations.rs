//! `kelp::migrate!` embeds demo/migrations into the program: the files are read at compile time
//! and a change to one of them rebuilds the demo.

use kelp::migrate::{MigrationType, Migrator};

static MIGRATOR: Migrator = kelp::migrate!("./migrations");

fn kind(migration_type: MigrationType) -> &'static str {
    match migration_type {
        MigrationType::Simple => "simple",
        MigrationType::ReversibleUp => "up",
        MigrationType::ReversibleDown => "down",
    }
}

/// Prints every embedded migration: version, kind, description, flags, checksum and first line.
pub fn print_migrations() {
    println!("embedded migrations ({}):", MIGRATOR.migrations.len());
    for m in MIGRATOR.iter() {
        let checksum: String = m.checksum.iter().take(6).map(|b| format!("{:02x}", b)).collect();
        let first_line = m.sql.lines().find(|l| !l.starts_with("--")).unwrap_or("");
        println!(
            "  {:>3} {:<6} {:<22} {:<8} sha384 {}...  {}",
            m.version,
            kind(m.migration_type),
            m.description,
            if m.no_tx { "no-tx" } else { "" },
            checksum,
            first_line
        );
    }
}
