//! `kelp::migrate!` on the real migrations in tests/cargo/e2e/migrations: what the compiled program
//! holds is checked against the files on disk (content, SHA-384 from `sha384sum`, file names).

use std::path::{Path, PathBuf};
use std::process::Command;

use kelp::migrate::{Migration, MigrationType, Migrator};

// Usable in a `static`: the whole expression is constant.
static MIGRATOR: Migrator = kelp::migrate!("./migrations");

fn migrations_dir() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("migrations")
}

/// One migration the fixture directory must yield, and the file it comes from.
struct Expected {
    file: &'static str,
    version: i64,
    description: &'static str,
    migration_type: MigrationType,
    no_tx: bool,
}

const EXPECTED: &[Expected] = &[
    // Leading zeros in the version.
    Expected { file: "0001_create_users.sql", version: 1, description: "create users", migration_type: MigrationType::Simple, no_tx: false },
    // A reversible pair: one version, two entries.
    Expected { file: "2_add_email.up.sql", version: 2, description: "add email", migration_type: MigrationType::ReversibleUp, no_tx: false },
    Expected { file: "2_add_email.down.sql", version: 2, description: "add email", migration_type: MigrationType::ReversibleDown, no_tx: false },
    // First line `-- no-transaction`.
    Expected { file: "3_index_users_name.sql", version: 3, description: "index users name", migration_type: MigrationType::Simple, no_tx: true },
    // Two simple migrations with the same version are both kept.
    Expected { file: "4_seed_admin.sql", version: 4, description: "seed admin", migration_type: MigrationType::Simple, no_tx: false },
    Expected { file: "4_seed_guest.sql", version: 4, description: "seed guest", migration_type: MigrationType::Simple, no_tx: false },
    // CRLF line endings, and the marker on the second line only: a transaction after all.
    Expected { file: "5_create_audit.sql", version: 5, description: "create audit", migration_type: MigrationType::Simple, no_tx: false },
    // A symbolic link into the subdirectory 8_snippets.sql, which itself is not scanned.
    Expected { file: "6_user_names_view.sql", version: 6, description: "user names view", migration_type: MigrationType::Simple, no_tx: false },
];

fn sha384sum(path: &Path) -> String {
    let output = Command::new("sha384sum")
        .arg(path)
        .output()
        .unwrap_or_else(|e| panic!("cannot run sha384sum: {}", e));
    assert!(output.status.success(), "sha384sum {} failed: {:?}", path.display(), output);
    let text = String::from_utf8(output.stdout).expect("sha384sum prints text");
    text.split_whitespace().next().expect("sha384sum prints a digest").to_string()
}

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{:02x}", b)).collect()
}

fn find<'m>(migrator: &'m Migrator, expected: &Expected) -> &'m Migration {
    let mut found = migrator.iter().filter(|m| {
        m.version == expected.version
            && m.migration_type == expected.migration_type
            && m.description == expected.description
    });
    let migration = found.next().unwrap_or_else(|| panic!("no migration for {}", expected.file));
    assert!(found.next().is_none(), "two migrations match {}", expected.file);
    migration
}

#[test]
fn embeds_exactly_the_migrations_of_the_directory_in_version_order() {
    let versions: Vec<i64> = MIGRATOR.iter().map(|m| m.version).collect();
    // Equal versions keep the directory listing's order, so only the versions are compared here.
    assert_eq!(versions, [1, 2, 2, 3, 4, 4, 5, 6]);
    assert_eq!(MIGRATOR.migrations.len(), EXPECTED.len());
    for expected in EXPECTED {
        let migration = find(&MIGRATOR, expected);
        assert_eq!(migration.no_tx, expected.no_tx, "no_tx of {}", expected.file);
    }
}

#[test]
fn sql_and_checksum_are_those_of_each_file() {
    let dir = migrations_dir();
    for expected in EXPECTED {
        let path = dir.join(expected.file);
        let migration = find(&MIGRATOR, expected);
        let content = std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {}", path.display(), e));
        assert_eq!(migration.sql, content, "sql of {}", expected.file);
        assert_eq!(migration.checksum.len(), 48, "checksum length of {}", expected.file);
        assert_eq!(hex(&migration.checksum), sha384sum(&path), "checksum of {}", expected.file);
    }
    // The symbolic link embeds its target's text; the CRLF file keeps its line endings.
    let view = find(&MIGRATOR, &EXPECTED[7]);
    assert_eq!(view.sql, "create view user_names as select name from users;\n");
    assert!(find(&MIGRATOR, &EXPECTED[6]).sql.contains("\r\n"));
}

#[test]
fn other_fields_come_from_the_default_migrator() {
    let defaults = Migrator::DEFAULT;
    assert_eq!(MIGRATOR.ignore_missing, defaults.ignore_missing);
    assert_eq!(MIGRATOR.locking, defaults.locking);
    assert_eq!(MIGRATOR.no_tx, defaults.no_tx);
    assert_eq!(MIGRATOR.versions(), [1, 2, 3, 4, 4, 5, 6]);
    // src/ holds only lib.rs: an existing directory without migrations is the default migrator.
    assert_eq!(kelp::migrate!("./src"), Migrator::DEFAULT);
}

#[test]
fn other_spellings_of_the_directory_embed_the_same_migrations() {
    // Each is expanded and scanned on its own, at the directory's canonical location.
    let spellings = [
        kelp::migrate!("./migrations/"),
        kelp::migrate!("./tests/../migrations"),
        kelp::migrate!("migrations/8_snippets.sql/.."),
        kelp::migrate!(r"./migrations"),
    ];
    for (i, migrator) in spellings.iter().enumerate() {
        assert_eq!(migrator, &MIGRATOR, "spelling #{}", i);
    }
}
