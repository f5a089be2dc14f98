//! `cargo kelp prepare`: builds a package (or the workspace) against the database named by
//! `DATABASE_URL`, with the query macros asked to write the data file of every query they
//! describe, then brings `.kelp/` up to date with those files, so that a build with
//! `KELP_OFFLINE=true` needs no database. `--check` writes nothing and fails when `.kelp/`
//! is not up to date.
//!
//! The macros write only while `KELP_PREPARE_DIR` names a directory, and a query is described
//! only when its crate is compiled. So that every query of the chosen packages is compiled
//! again, and no other, the packages' dependencies are first brought up to date by a plain
//! `cargo check`; then `cargo clean -p` removes the chosen packages' own artifacts, and a second
//! `cargo check`, with `KELP_PREPARE_DIR` set, compiles exactly those packages again. Nothing
//! in the user's sources is touched.

mod cargo;
mod data;
mod json;
mod settings;

use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::ExitCode;

const USAGE: &str = "\
usage: cargo kelp prepare [--check] [--workspace] [-- <arguments for cargo check>]

Writes the query data of every checked query of the package in the current directory into its
.kelp/ directory (with --workspace: of every package of the workspace, into the workspace
root's .kelp/), describing each query on the database named by DATABASE_URL (the environment,
or a .env file). Files no query uses any more are removed.

  --check      write nothing; fail, naming each query, when a file is missing, stale or unused
  --workspace  every package of the workspace, into <workspace root>/.kelp/";

struct Options {
    check: bool,
    workspace: bool,
    cargo_args: Vec<OsString>,
}

fn parse_args(mut args: Vec<OsString>) -> Result<Options, String> {
    // `cargo kelp ...` runs `cargo-kelp kelp ...`.
    if args.first().is_some_and(|a| a == "kelp") {
        args.remove(0);
    }
    let mut args = args.into_iter();
    match args.next() {
        Some(command) if command == "prepare" => {}
        Some(command) if command == "--help" || command == "-h" => return Err(String::new()),
        Some(command) => return Err(format!("unknown command `{}`", command.to_string_lossy())),
        None => return Err("no command given".into()),
    }
    let mut options = Options { check: false, workspace: false, cargo_args: Vec::new() };
    while let Some(arg) = args.next() {
        match arg.to_str() {
            Some("--check") => options.check = true,
            Some("--workspace") => options.workspace = true,
            Some("--") => options.cargo_args.extend(args.by_ref()),
            Some("--help" | "-h") => return Err(String::new()),
            _ => return Err(format!("unknown argument `{}`", arg.to_string_lossy())),
        }
    }
    Ok(options)
}

/// A directory removed with its contents when dropped.
struct ScratchDir(PathBuf);

impl ScratchDir {
    fn create(path: PathBuf) -> Result<Self, String> {
        let _ = std::fs::remove_dir_all(&path);
        std::fs::create_dir_all(&path).map_err(|e| format!("cannot create {}: {e}", path.display()))?;
        Ok(ScratchDir(path))
    }
}

impl Drop for ScratchDir {
    fn drop(&mut self) {
        let _ = std::fs::remove_dir_all(&self.0);
    }
}

fn shown(path: &Path) -> String {
    let cwd = std::env::current_dir().unwrap_or_default();
    path.strip_prefix(&cwd).map_or_else(|_| path.display().to_string(), |p| p.display().to_string())
}

fn prepare(options: &Options) -> Result<bool, String> {
    let workspace = cargo::workspace()?;
    let (packages, data_dir): (Vec<&cargo::Package>, PathBuf) = if options.workspace {
        (workspace.members.iter().collect(), workspace.root.join(".kelp"))
    } else {
        let dir = cargo::current_package_dir()?;
        let package = workspace.members.iter().find(|p| p.dir == dir).ok_or_else(|| {
            format!("{} is not a package of the workspace; run this in a package's directory, or pass --workspace", dir.display())
        })?;
        (vec![package], package.dir.join(".kelp"))
    };
    for package in &packages {
        if !settings::database_url_reaches(&package.dir, &workspace.root) {
            return Err(format!(
                "`DATABASE_URL` is not set for package `{}`: set it, in the environment or a .env file, to the database its queries are checked against",
                package.name
            ));
        }
    }

    let mut check: Vec<OsString> = vec!["check".into(), "--all-targets".into()];
    if options.workspace {
        check.push("--workspace".into());
    }
    let mut clean: Vec<OsString> = vec!["clean".into()];
    for package in &packages {
        if !options.workspace {
            check.extend(["-p".into(), package.name.clone().into()]);
        }
        clean.extend(["-p".into(), package.name.clone().into()]);
    }
    check.extend(options.cargo_args.iter().cloned());

    // Online, whatever KELP_OFFLINE says in the environment or a .env file.
    let online = Path::new("false");
    eprintln!("cargo kelp prepare: bringing the dependencies up to date");
    cargo::run(&check, &[("KELP_OFFLINE", Some(online)), ("KELP_PREPARE_DIR", None)])?;
    cargo::run(&clean, &[])?;
    let fresh_dir = ScratchDir::create(workspace.target_dir.join("kelp-prepare").join(std::process::id().to_string()))?;
    eprintln!("cargo kelp prepare: describing the queries");
    cargo::run(&check, &[("KELP_OFFLINE", Some(online)), ("KELP_PREPARE_DIR", Some(&fresh_dir.0))])?;

    let fresh = data::read_dir(&fresh_dir.0)?;
    let kept = data::read_dir(&data_dir)?;
    let changes = data::compare(&fresh, &kept);
    let where_ = shown(&data_dir);
    if options.check {
        if changes.is_empty() {
            eprintln!("cargo kelp prepare --check: the query data of {} queries in {where_} is up to date", fresh.len());
            return Ok(true);
        }
        eprintln!("cargo kelp prepare --check: the query data in {where_} is not up to date:");
        for (name, change) in &changes {
            let content = fresh.get(name).or_else(|| kept.get(name)).map(Vec::as_slice).unwrap_or_default();
            eprintln!("  {}: {name}, query {}", change.word(), data::query_of(content));
        }
        eprintln!("run `cargo kelp prepare{}` to update it", if options.workspace { " --workspace" } else { "" });
        return Ok(false);
    }
    data::apply(&data_dir, &fresh, &changes)?;
    let count = |wanted: data::Change| changes.iter().filter(|(_, c)| *c == wanted).count();
    eprintln!(
        "cargo kelp prepare: {} queries in {where_}: {} added, {} updated, {} removed",
        fresh.len(),
        count(data::Change::Missing),
        count(data::Change::Stale),
        count(data::Change::Unused)
    );
    Ok(true)
}

fn main() -> ExitCode {
    let options = match parse_args(std::env::args_os().skip(1).collect()) {
        Ok(options) => options,
        Err(message) if message.is_empty() => {
            println!("{USAGE}");
            return ExitCode::SUCCESS;
        }
        Err(message) => {
            eprintln!("cargo kelp: {message}\n\n{USAGE}");
            return ExitCode::from(2);
        }
    };
    match prepare(&options) {
        Ok(true) => ExitCode::SUCCESS,
        Ok(false) => ExitCode::FAILURE,
        Err(message) => {
            eprintln!("cargo kelp prepare: {message}");
            ExitCode::FAILURE
        }
    }
}
