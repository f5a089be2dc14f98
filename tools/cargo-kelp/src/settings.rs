//! Whether a package's query macros will see a `DATABASE_URL`, looked for where they look:
//! the environment, then the `.env` of the package's directory when there is one, else the
//! nearest `.env` from the directory Cargo runs the compiler in (the workspace root) upwards.

use std::path::Path;

/// Whether a `.env` text assigns `DATABASE_URL` (`DATABASE_URL=...`, `export DATABASE_URL=...`).
pub fn assigns_database_url(text: &str) -> bool {
    text.lines().any(|line| {
        let line = line.trim_start();
        let line = line.strip_prefix("export").filter(|rest| rest.starts_with([' ', '\t'])).map_or(line, str::trim_start);
        line.strip_prefix("DATABASE_URL").is_some_and(|rest| rest.trim_start().starts_with('='))
    })
}

fn file_assigns(path: &Path) -> bool {
    std::fs::read_to_string(path).is_ok_and(|text| assigns_database_url(&text))
}

/// Whether `DATABASE_URL` reaches the query macros of the package in `package_dir`.
pub fn database_url_reaches(package_dir: &Path, workspace_root: &Path) -> bool {
    if std::env::var_os("DATABASE_URL").is_some() {
        return true;
    }
    let own = package_dir.join(".env");
    if own.exists() {
        return file_assigns(&own);
    }
    workspace_root.ancestors().map(|dir| dir.join(".env")).find(|path| path.is_file()).is_some_and(|path| file_assigns(&path))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn database_url_assignments() {
        for yes in ["DATABASE_URL=sqlite:db", "A=1\n  export DATABASE_URL = \"x\"", "DATABASE_URL\t="] {
            assert!(assigns_database_url(yes), "{yes:?}");
        }
        for no in ["", "# DATABASE_URL=x", "DATABASE_URLS=x", "exportDATABASE_URL=x", "DATABASE_URL"] {
            assert!(!assigns_database_url(no), "{no:?}");
        }
    }
}
