//! Query data directories: the files a prepare build wrote, `.kelp/`, how they differ, and
//! bringing `.kelp/` up to date.

use std::collections::BTreeMap;
use std::fs;
use std::io::Write;
use std::path::Path;

use crate::json;

/// File name to content, for every `query-<sha256 hex>.json` of a directory; other names left out.
pub type DataFiles = BTreeMap<String, Vec<u8>>;

/// Whether `name` is the name of a query data file: `query-`, 64 lowercase hexadecimal digits, `.json`.
pub fn is_data_file_name(name: &str) -> bool {
    let Some(hash) = name.strip_prefix("query-").and_then(|rest| rest.strip_suffix(".json")) else {
        return false;
    };
    hash.len() == 64 && hash.bytes().all(|b| b.is_ascii_digit() || (b'a'..=b'f').contains(&b))
}

/// The data files of `dir`; none when it does not exist.
pub fn read_dir(dir: &Path) -> Result<DataFiles, String> {
    let mut files = DataFiles::new();
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) if e.kind() == std::io::ErrorKind::NotFound => return Ok(files),
        Err(e) => return Err(format!("cannot list {}: {e}", dir.display())),
    };
    for entry in entries {
        let entry = entry.map_err(|e| format!("cannot list {}: {e}", dir.display()))?;
        let Some(name) = entry.file_name().to_str().map(str::to_owned) else { continue };
        if !is_data_file_name(&name) {
            continue;
        }
        let content = fs::read(entry.path()).map_err(|e| format!("cannot read {}: {e}", entry.path().display()))?;
        files.insert(name, content);
    }
    Ok(files)
}

/// The query a data file describes, on one line and shortened, for messages.
pub fn query_of(content: &[u8]) -> String {
    let query = std::str::from_utf8(content)
        .ok()
        .and_then(|text| json::parse(text).ok())
        .and_then(|doc| doc.get("query").and_then(json::Value::as_str).map(str::to_owned));
    let Some(query) = query else { return "(not a query data file)".to_owned() };
    let line = query.split_whitespace().collect::<Vec<_>>().join(" ");
    const LONGEST: usize = 80;
    if line.chars().count() <= LONGEST {
        return format!("`{line}`");
    }
    format!("`{}...`", line.chars().take(LONGEST).collect::<String>())
}

#[derive(Debug, PartialEq, Eq, Clone, Copy)]
pub enum Change {
    /// A query with no file in `.kelp/`.
    Missing,
    /// A file in `.kelp/` that differs from the fresh one.
    Stale,
    /// A file in `.kelp/` that no query uses.
    Unused,
}

impl Change {
    pub fn word(self) -> &'static str {
        match self {
            Change::Missing => "missing",
            Change::Stale => "stale",
            Change::Unused => "unused",
        }
    }
}

/// What differs between the files just prepared and those of `.kelp/`, by file name.
pub fn compare(fresh: &DataFiles, kept: &DataFiles) -> Vec<(String, Change)> {
    let mut changes = Vec::new();
    for (name, content) in fresh {
        match kept.get(name) {
            None => changes.push((name.clone(), Change::Missing)),
            Some(old) if old != content => changes.push((name.clone(), Change::Stale)),
            Some(_) => {}
        }
    }
    for name in kept.keys() {
        if !fresh.contains_key(name) {
            changes.push((name.clone(), Change::Unused));
        }
    }
    changes
}

/// Writes `content` to `dir/name` through a temporary file renamed over it.
fn replace_file(dir: &Path, name: &str, content: &[u8]) -> Result<(), String> {
    let target = dir.join(name);
    let temporary = dir.join(format!(".{name}.tmp-{}", std::process::id()));
    let written = (|| {
        let mut file = fs::OpenOptions::new().write(true).create_new(true).open(&temporary)?;
        file.write_all(content)?;
        file.sync_all()?;
        fs::rename(&temporary, &target)
    })();
    if let Err(e) = written {
        let _ = fs::remove_file(&temporary);
        return Err(format!("cannot write {}: {e}", target.display()));
    }
    Ok(())
}

/// Brings `dir` to `fresh`: missing and stale files written, unused ones removed. Files that
/// are not query data files are left alone.
pub fn apply(dir: &Path, fresh: &DataFiles, changes: &[(String, Change)]) -> Result<(), String> {
    fs::create_dir_all(dir).map_err(|e| format!("cannot create {}: {e}", dir.display()))?;
    for (name, change) in changes {
        match change {
            Change::Missing | Change::Stale => replace_file(dir, name, &fresh[name])?,
            Change::Unused => {
                let path = dir.join(name);
                fs::remove_file(&path).map_err(|e| format!("cannot remove {}: {e}", path.display()))?
            }
        }
    }
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::*;

    const HASH: &str = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

    #[test]
    fn data_file_names() {
        assert!(is_data_file_name(&format!("query-{HASH}.json")));
        for other in [format!("query-{}.json", HASH.to_uppercase()), format!("query-{HASH}.json.tmp"), format!(".query-{HASH}.json"), "query-.json".into(), "notes.md".into()] {
            assert!(!is_data_file_name(&other), "{other}");
        }
    }

    #[test]
    fn queries_shown_on_one_line() {
        assert_eq!(query_of(br#"{"query": "SELECT id,\n    name\nFROM users"}"#), "`SELECT id, name FROM users`");
        let long = format!(r#"{{"query": "SELECT {}"}}"#, "x".repeat(100));
        assert_eq!(query_of(long.as_bytes()), format!("`SELECT {}...`", "x".repeat(73)));
        assert_eq!(query_of(b"hello"), "(not a query data file)");
    }

    #[test]
    fn compare_then_apply_brings_the_directory_up_to_date() {
        let files = |pairs: &[(&str, &str)]| -> DataFiles {
            pairs.iter().map(|(h, c)| (format!("query-{}.json", h.repeat(64)), c.as_bytes().to_vec())).collect()
        };
        let fresh = files(&[("a", "same"), ("b", "new"), ("c", "added")]);
        let kept = files(&[("a", "same"), ("b", "old"), ("d", "gone")]);
        let changes = compare(&fresh, &kept);
        let words: Vec<_> = changes.iter().map(|(n, c)| (&n[6..7], *c)).collect();
        assert_eq!(words, [("b", Change::Stale), ("c", Change::Missing), ("d", Change::Unused)]);

        let dir = std::env::temp_dir().join(format!("cargo-kelp-test-{}", std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        for (name, content) in &kept {
            fs::write(dir.join(name), content).unwrap();
        }
        fs::write(dir.join("README"), "kept").unwrap();
        apply(&dir, &fresh, &changes).unwrap();
        assert_eq!(read_dir(&dir).unwrap(), fresh);
        assert!(compare(&fresh, &read_dir(&dir).unwrap()).is_empty());
        let mut names: Vec<_> = fs::read_dir(&dir).unwrap().map(|e| e.unwrap().file_name()).collect();
        names.sort();
        assert_eq!(names.len(), 4, "{names:?}");
        assert_eq!(fs::read_to_string(dir.join("README")).unwrap(), "kept");
        fs::remove_dir_all(&dir).unwrap();
    }
}
