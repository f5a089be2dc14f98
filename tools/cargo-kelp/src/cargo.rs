//! Running Cargo: the workspace's metadata, and the commands that rebuild its packages.

use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::Command;

use crate::json;

/// The program to run as Cargo: the one that started this subcommand, else `cargo` on the path.
pub fn program() -> OsString {
    std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into())
}

pub struct Package {
    pub name: String,
    /// The directory of its Cargo.toml.
    pub dir: PathBuf,
}

pub struct Workspace {
    pub root: PathBuf,
    pub target_dir: PathBuf,
    pub members: Vec<Package>,
}

fn output_of(command: &mut Command, what: &str) -> Result<String, String> {
    let output = command.output().map_err(|e| format!("cannot run {what}: {e}"))?;
    if !output.status.success() {
        return Err(format!("{what} failed ({}):\n{}", output.status, String::from_utf8_lossy(&output.stderr).trim_end()));
    }
    String::from_utf8(output.stdout).map_err(|_| format!("{what} printed something other than UTF-8"))
}

/// The workspace around the current directory, from `cargo metadata --no-deps`.
pub fn workspace() -> Result<Workspace, String> {
    let what = "`cargo metadata`";
    let text = output_of(Command::new(program()).args(["metadata", "--no-deps", "--format-version", "1"]), what)?;
    let doc = json::parse(&text).map_err(|e| format!("{what} printed no valid JSON: {e}"))?;
    let string = |v: &json::Value, key: &str| -> Result<String, String> {
        v.get(key).and_then(json::Value::as_str).map(str::to_owned).ok_or_else(|| format!("{what} gave no `{key}`"))
    };
    let members: Vec<&str> = doc.get("workspace_members").map(json::Value::as_array).unwrap_or_default().iter().filter_map(json::Value::as_str).collect();
    let mut packages = Vec::new();
    for package in doc.get("packages").map(json::Value::as_array).unwrap_or_default() {
        if !members.contains(&string(package, "id")?.as_str()) {
            continue;
        }
        let manifest = PathBuf::from(string(package, "manifest_path")?);
        let dir = manifest.parent().map(Path::to_path_buf).unwrap_or_default();
        packages.push(Package { name: string(package, "name")?, dir });
    }
    Ok(Workspace {
        root: PathBuf::from(string(&doc, "workspace_root")?),
        target_dir: PathBuf::from(string(&doc, "target_directory")?),
        members: packages,
    })
}

/// The directory of the package whose manifest `cargo locate-project` finds from here.
pub fn current_package_dir() -> Result<PathBuf, String> {
    let what = "`cargo locate-project`";
    let text = output_of(Command::new(program()).args(["locate-project", "--message-format", "plain"]), what)?;
    let manifest = PathBuf::from(text.trim_end_matches(['\n', '\r']));
    manifest.parent().map(Path::to_path_buf).ok_or_else(|| format!("{what} gave no manifest path"))
}

/// Runs `cargo <args>` with `env` changes (None removes a variable), its output the user's.
pub fn run(args: &[OsString], env: &[(&str, Option<&Path>)]) -> Result<(), String> {
    let mut command = Command::new(program());
    command.args(args);
    for (name, value) in env {
        match value {
            Some(value) => command.env(name, value),
            None => command.env_remove(name),
        };
    }
    let shown = args.iter().map(|a| a.to_string_lossy()).collect::<Vec<_>>().join(" ");
    let status = command.status().map_err(|e| format!("cannot run `cargo {shown}`: {e}"))?;
    if !status.success() {
        return Err(format!("`cargo {shown}` failed ({status})"));
    }
    Ok(())
}
