//! Compiles the C++ core (every `core/**/*.cpp`) with `$CXX` (when unset: clang++ if installed,
//! else `c++`), in parallel, into a static library linked into the macro package.
//!
//! The sources are compiled as a few unity translation units, one per job: most of a small
//! C++ file's compile time goes to parsing the standard headers, and a unity unit parses them
//! once. The core therefore keeps file-local names unique across files (the C++ test build
//! checks this by compiling the whole core as one unit).
//!
//! This script is itself compiled in every clean build, before the core: it is written with
//! plain loops and few generic calls, which keeps its own compile short.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// Optimisation level of the core. Every clean build of a user's package compiles the core, and
/// expansion is a small share of that build even unoptimised, so the default favours the cold
/// build. `KELP_CXX_OPT` overrides it (e.g. `-O2` for a package with thousands of derives).
const DEFAULT_OPT: &str = "-O0";

/// A source file of the core and an estimate of its compile cost.
struct Source {
    cost: u64,
    path: PathBuf,
}

/// The compile cost of a source, in bytes of code: comment lines count nothing, lines of table
/// data (numbers, braces, commas) an eighth of their length, as generated tables compile many
/// times faster per byte than code, and each `{` of code (a function, a block) 50 more, for the
/// code generated unoptimised for it beyond its text.
fn compile_cost(text: &str) -> u64 {
    let mut cost = 0u64;
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with("//") {
            continue;
        }
        let mut data = true;
        let mut blocks = 0u64;
        for b in line.bytes() {
            if !(b.is_ascii_hexdigit() || b"xXuU{}, -'".contains(&b)) {
                data = false;
            }
            if b == b'{' {
                blocks += 1;
            }
        }
        cost += if data { line.len() as u64 / 8 } else { line.len() as u64 + 50 * blocks };
    }
    cost
}

fn fail(what: &str, path: &Path, error: std::io::Error) -> ! {
    panic!("cannot {} {}: {}", what, path.display(), error)
}

/// Every `.cpp` below `dir`; asks Cargo to rerun on any change of a directory, `.cpp` or `.h`.
fn sources(dir: &Path, out: &mut Vec<Source>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail("read", dir, e),
    };
    for entry in entries {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(e) => fail("read", dir, e),
        };
        if path.is_dir() {
            println!("cargo:rerun-if-changed={}", path.display());
            sources(&path, out);
            continue;
        }
        let ext = path.extension().and_then(|e| e.to_str()).unwrap_or("");
        if ext == "cpp" || ext == "h" {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        if ext == "cpp" {
            let cost = match fs::read_to_string(&path) {
                Ok(text) => compile_cost(&text),
                Err(e) => fail("read", &path, e),
            };
            out.push(Source { cost, path });
        }
    }
}

/// Costliest first, then by path: the order in which sources are dealt into units.
fn sort_for_dealing(files: &mut [Source]) {
    // Insertion sort: a hundred files, and no generic sort to compile.
    for i in 1..files.len() {
        let mut j = i;
        while j > 0 {
            let (a, b) = (&files[j - 1], &files[j]);
            if a.cost > b.cost || (a.cost == b.cost && a.path <= b.path) {
                break;
            }
            files.swap(j - 1, j);
            j -= 1;
        }
    }
}

fn non_empty_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) if !value.is_empty() => Some(value),
        _ => None,
    }
}

/// `$CXX` when set; otherwise clang++ when it runs, as it compiles the core unoptimised about a
/// third faster than g++; otherwise the system's `c++`.
fn compiler() -> String {
    if let Some(cxx) = non_empty_var("CXX") {
        return cxx;
    }
    let clang_runs = match Command::new("clang++").arg("--version").stdout(Stdio::null()).stderr(Stdio::null()).status() {
        Ok(status) => status.success(),
        Err(_) => false,
    };
    if clang_runs { "clang++" } else { "c++" }.to_string()
}

/// Parallel jobs Cargo gives this script (`NUM_JOBS`), else the machine's, at least one.
fn jobs() -> usize {
    if let Some(n) = non_empty_var("NUM_JOBS").and_then(|s| s.parse::<usize>().ok()) {
        return n.max(1);
    }
    match std::thread::available_parallelism() {
        Ok(n) => n.get(),
        Err(_) => 2,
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
    sort_for_dealing(&mut files);

    let cxx = compiler();
    let opt = non_empty_var("KELP_CXX_OPT").unwrap_or_else(|| DEFAULT_OPT.to_string());
    let unit_count = jobs().min(files.len().max(1));

    // Deal the sources into units of about equal cost, costliest first, each to the lightest unit.
    let mut unit_costs = vec![0u64; unit_count];
    let mut unit_texts = vec![String::new(); unit_count];
    for file in &files {
        let mut lightest = 0;
        for i in 1..unit_count {
            if unit_costs[i] < unit_costs[lightest] {
                lightest = i;
            }
        }
        unit_costs[lightest] += file.cost;
        let text = &mut unit_texts[lightest];
        text.push_str("#include \"");
        text.push_str(&file.path.display().to_string());
        text.push_str("\"\n");
    }

    // One compiler process per unit, all started at once, then waited for in turn.
    let mut units = Vec::new();
    let mut objects = Vec::new();
    let mut children: Vec<std::io::Result<Child>> = Vec::new();
    for (i, text) in unit_texts.iter().enumerate() {
        let unit = out_dir.join(format!("kelp_core_{}.cpp", i));
        let object = out_dir.join(format!("kelp_core_{}.o", i));
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            if let Err(e) = fs::write(&unit, text) {
                fail("write", &unit, e);
            }
        }
        let mut command = Command::new(&cxx);
        for flag in ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-rtti", "-pipe", "-w"] {
            command.arg(flag);
        }
        command.arg(&opt).arg("-I").arg(&core).arg("-c").arg(&unit).arg("-o").arg(&object);
        children.push(command.stdout(Stdio::piped()).stderr(Stdio::piped()).spawn());
        units.push(unit);
        objects.push(object);
    }
    let mut failures = String::new();
    for (unit, child) in units.iter().zip(children) {
        match child.and_then(|c| c.wait_with_output()) {
            Ok(o) if o.status.success() => {}
            Ok(o) => {
                failures.push_str(&format!("{}:\n{}\n", unit.display(), String::from_utf8_lossy(&o.stderr)));
            }
            Err(e) => failures.push_str(&format!("cannot run the C++ compiler `{}`: {}\n", cxx, e)),
        }
    }
    if !failures.is_empty() {
        panic!(
            "compiling the C++ core failed (it is compiled as unity units, so names private to one \
             .cpp file must not be reused in another):\n{}",
            failures.trim_end()
        );
    }

    let lib = out_dir.join("libkelp_core.a");
    let _ = fs::remove_file(&lib);
    let ar = non_empty_var("AR").unwrap_or_else(|| "ar".to_string());
    let status = match Command::new(&ar).arg("crs").arg(&lib).args(&objects).status() {
        Ok(status) => status,
        Err(e) => panic!("cannot run `{}`: {}", ar, e),
    };
    assert!(status.success(), "`{} crs` failed", ar);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=kelp_core");
    let target = env::var("TARGET").unwrap_or_default();
    let cxx_lib = if target.contains("apple") || target.contains("freebsd") { "c++" } else { "stdc++" };
    println!("cargo:rustc-link-lib=dylib={}", cxx_lib);
}
