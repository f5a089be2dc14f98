//! Compiles the C++ core (every `core/**/*.cpp`) with `$CXX` (default `c++`), in parallel, into
//! a static library linked into the macro package.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

/// Optimisation level of the core. Expansion is a small share of a user's build; the core is
/// compiled once per toolchain and profile, so this trades a little expansion speed for a
/// faster cold build. `KELP_CXX_OPT` overrides it.
const DEFAULT_OPT: &str = "-O1";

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

    let cxx = env::var("CXX").ok().filter(|s| !s.is_empty()).unwrap_or_else(|| "c++".to_string());
    let opt = env::var("KELP_CXX_OPT").ok().filter(|s| !s.is_empty()).unwrap_or_else(|| DEFAULT_OPT.to_string());
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|s| s.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(2)
        .max(1)
        .min(files.len().max(1));

    let objects: Vec<PathBuf> = files
        .iter()
        .map(|src| {
            let rel = src.strip_prefix(&core).unwrap().to_string_lossy().replace(['/', '\\'], "_");
            out_dir.join(format!("{}.o", rel.trim_end_matches(".cpp")))
        })
        .collect();

    let next = AtomicUsize::new(0);
    let failures: Vec<String> = thread::scope(|scope| {
        let workers: Vec<_> = (0..jobs)
            .map(|_| {
                scope.spawn(|| {
                    let mut failed = Vec::new();
                    loop {
                        let i = next.fetch_add(1, Ordering::Relaxed);
                        if i >= files.len() {
                            break;
                        }
                        let output = Command::new(&cxx)
                            .args(["-std=c++20", "-fPIC", "-fvisibility=hidden", "-w"])
                            .arg(&opt)
                            .arg("-I")
                            .arg(&core)
                            .arg("-c")
                            .arg(&files[i])
                            .arg("-o")
                            .arg(&objects[i])
                            .output();
                        match output {
                            Ok(o) if o.status.success() => {}
                            Ok(o) => failed.push(format!(
                                "{}:\n{}",
                                files[i].display(),
                                String::from_utf8_lossy(&o.stderr)
                            )),
                            Err(e) => failed.push(format!("cannot run the C++ compiler `{}`: {}", cxx, e)),
                        }
                    }
                    failed
                })
            })
            .collect();
        workers.into_iter().flat_map(|w| w.join().expect("compiler thread")).collect()
    });
    if !failures.is_empty() {
        panic!("compiling the C++ core failed:\n{}", failures.join("\n"));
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
