//! Compiles the C++ core (every `core/**/*.cpp`) with `$CXX` (when unset: clang++ if installed,
//! else `c++`), in parallel, into a static library linked into the macro package.
//!
//! The sources are compiled as a few unity translation units, one per job: most of a small
//! C++ file's compile time goes to parsing the standard headers, and a unity unit parses them
//! once. The core therefore keeps file-local names unique across files (the C++ test build
//! checks this by compiling the whole core as one unit).

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::thread;

/// Optimisation level of the core. Every clean build of a user's package compiles the core, and
/// expansion is a small share of that build even unoptimised, so the default favours the cold
/// build. `KELP_CXX_OPT` overrides it (e.g. `-O2` for a package with thousands of derives).
const DEFAULT_OPT: &str = "-O0";

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<_> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            println!("cargo:rerun-if-changed={}", path.display());
            sources(&path, out);
        } else if let Some(ext) = path.extension().and_then(|e| e.to_str()) {
            if ext == "cpp" || ext == "h" {
                println!("cargo:rerun-if-changed={}", path.display());
            }
            if ext == "cpp" {
                out.push(path);
            }
        }
    }
}

/// `$CXX` when set; otherwise clang++ when it runs, as it compiles the core unoptimised about a
/// third faster than g++; otherwise the system's `c++`.
fn compiler() -> String {
    if let Some(cxx) = env::var("CXX").ok().filter(|s| !s.is_empty()) {
        return cxx;
    }
    let runs = |cxx: &str| Command::new(cxx).arg("--version").output().map_or(false, |o| o.status.success());
    if runs("clang++") {
        "clang++".to_string()
    } else {
        "c++".to_string()
    }
}

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let core = manifest_dir.join("core");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed={}", core.display());
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=KELP_CXX_OPT");

    let mut files = Vec::new();
    sources(&core, &mut files);

    let cxx = compiler();
    let opt = env::var("KELP_CXX_OPT").ok().filter(|s| !s.is_empty()).unwrap_or_else(|| DEFAULT_OPT.to_string());
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|s| s.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(2)
        .max(1)
        .min(files.len().max(1));

    // Deal the sources into `jobs` units of about equal compile cost, largest first. Cost is
    // taken as size, except that generated tables (`*_tables.cpp`: constant integer arrays)
    // compile about ten times faster per byte than code.
    let cost = |f: &PathBuf| {
        let bytes = fs::metadata(f).map(|m| m.len()).unwrap_or(0);
        let table = f.file_name().and_then(|n| n.to_str()).map_or(false, |n| n.ends_with("_tables.cpp"));
        if table { bytes / 10 } else { bytes }
    };
    let mut by_size: Vec<(u64, &PathBuf)> = files.iter().map(|f| (cost(f), f)).collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut units: Vec<(u64, String)> = vec![(0, String::new()); jobs];
    for (size, file) in by_size {
        let lightest = units.iter_mut().min_by_key(|u| u.0).unwrap();
        lightest.0 += size;
        lightest.1.push_str(&format!("#include \"{}\"\n", file.display()));
    }
    let mut sources_to_compile = Vec::new();
    let mut objects = Vec::new();
    for (i, (_, text)) in units.iter().enumerate() {
        let unit = out_dir.join(format!("kelp_core_{}.cpp", i));
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text).unwrap_or_else(|e| panic!("cannot write {}: {}", unit.display(), e));
        }
        sources_to_compile.push(unit);
        objects.push(out_dir.join(format!("kelp_core_{}.o", i)));
    }
    let files = sources_to_compile;

    // One compiler process per unit, all started at once (there are `jobs` units), then waited
    // for in turn: no threads, which keeps this script itself quick to compile.
    let children: Vec<_> = files
        .iter()
        .zip(&objects)
        .map(|(file, object)| {
            Command::new(&cxx)
                .args(["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-rtti", "-pipe", "-w"])
                .arg(&opt)
                .arg("-I")
                .arg(&core)
                .arg("-c")
                .arg(file)
                .arg("-o")
                .arg(object)
                .stdout(Stdio::piped())
                .stderr(Stdio::piped())
                .spawn()
        })
        .collect();
    let mut failures = Vec::new();
    for (file, child) in files.iter().zip(children) {
        match child.and_then(|c| c.wait_with_output()) {
            Ok(o) if o.status.success() => {}
            Ok(o) => failures.push(format!("{}:\n{}", file.display(), String::from_utf8_lossy(&o.stderr))),
            Err(e) => failures.push(format!("cannot run the C++ compiler `{}`: {}", cxx, e)),
        }
    }
    if !failures.is_empty() {
        panic!(
            "compiling the C++ core failed (it is compiled as unity units, so names private to one \
             .cpp file must not be reused in another):\n{}",
            failures.join("\n")
        );
    }

    let lib = out_dir.join("libkelp_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var("AR").ok().filter(|s| !s.is_empty()).unwrap_or_else(|| "ar".to_string());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run `{}`: {}", ar, e));
    assert!(status.success(), "`{} crs` failed", ar);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=kelp_core");
    let target = env::var("TARGET").unwrap_or_default();
    let cxx_lib = if target.contains("apple") || target.contains("freebsd") { "c++" } else { "stdc++" };
    println!("cargo:rustc-link-lib=dylib={}", cxx_lib);
}
