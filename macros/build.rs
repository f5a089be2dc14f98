//! Compiles the C++ core (every `core/**/*.cpp`) with `$CXX` (when unset: `cl.exe` for MSVC
//! targets, a mingw-w64 cross compiler for Windows GNU targets built elsewhere, else clang++ if
//! installed, else `c++`), in parallel, into a static library linked into the macro package. The
//! choice of compiler, flags, archiver and C++ runtime per target is `build/platform.rs`.
//!
//! The sources are compiled as a few unity translation units, one per job: most of a small
//! C++ file's compile time goes to parsing the standard headers, and a unity unit parses them
//! once. The core therefore keeps file-local names unique across files (the C++ test build
//! checks this by compiling the whole core as one unit).
//!
//! This script is itself compiled in every clean build, before the core and while the other
//! jobs wait, so it is written to compile fast: paths as `String`, every command run through
//! one function with `&str` arguments, messages built by appending and printed once, plain
//! loops over bytes. Each generic call or formatted type would add code to compile.

use std::env;
use std::fs;
use std::io::Write;
use std::process::{Child, Command, Stdio};

include!("build/platform.rs");

/// A source file of the core and an estimate of its compile cost.
struct Source {
    cost: u64,
    path: String,
}

/// The compile cost of a source, in bytes of code: comment lines count nothing, lines of table
/// data (numbers, braces, commas) an eighth of their length, as generated tables compile many
/// times faster per byte than code, and each `{` of code (a function, a block) 100 more, for the
/// code generated unoptimised for it beyond its text (weights fitted to callgrind counts of
/// compiling the core's folders with clang -O0). `KELP_TRY(` and `KELP_CHECK(` count as the
/// block they expand to.
fn compile_cost(text: &[u8]) -> u64 {
    let mut cost = 0u64;
    let mut i = 0;
    while i < text.len() {
        // One line without its surrounding whitespace: text[start..end].
        let mut start = i;
        while i < text.len() && text[i] != b'\n' {
            i += 1;
        }
        let mut end = i;
        i += 1;
        while start < end && text[start].is_ascii_whitespace() {
            start += 1;
        }
        while end > start && text[end - 1].is_ascii_whitespace() {
            end -= 1;
        }
        if start == end || (end - start >= 2 && text[start] == b'/' && text[start + 1] == b'/') {
            continue;
        }
        let mut data = true;
        let mut blocks = 0u64;
        let mut j = start;
        while j < end {
            let b = text[j];
            let table_byte = b.is_ascii_hexdigit()
                || b == b'x'
                || b == b'X'
                || b == b'u'
                || b == b'U'
                || b == b'{'
                || b == b'}'
                || b == b','
                || b == b' '
                || b == b'-'
                || b == b'\'';
            if !table_byte {
                data = false;
            }
            if b == b'{' {
                blocks += 1;
            } else if b == b'K' && (starts_with_at(text, j, b"KELP_TRY(") || starts_with_at(text, j, b"KELP_CHECK(")) {
                blocks += 1;
            }
            j += 1;
        }
        let len = (end - start) as u64;
        cost += if data { len / 8 } else { len + 100 * blocks };
    }
    cost
}

/// Whether `text[at..]` starts with `prefix`.
fn starts_with_at(text: &[u8], at: usize, prefix: &[u8]) -> bool {
    at + prefix.len() <= text.len() && &text[at..at + prefix.len()] == prefix
}

/// Stops the build with `message` (a panic is how a build script reports failure to Cargo).
fn fail(message: &str) -> ! {
    panic!("{}", message)
}

/// `what` and `path`, then the error, as one message.
fn fail_on(what: &str, path: &str, error: std::io::Error) -> ! {
    let mut message = String::from(what);
    message.push(' ');
    message.push_str(path);
    message.push_str(": ");
    message.push_str(&error.to_string());
    fail(&message)
}

/// `path` as text; the core's paths are written into unit files and command lines as text.
fn path_text(path: std::path::PathBuf) -> String {
    match path.into_os_string().into_string() {
        Ok(text) => text,
        Err(raw) => {
            let mut message = String::from("the C++ core must be at a path that is valid UTF-8, not ");
            message.push_str(&raw.to_string_lossy());
            fail(&message)
        }
    }
}

/// The query drivers' Cargo features that are on.
#[derive(Clone, Copy)]
struct Drivers {
    sqlite: bool,
    postgres: bool,
}

/// Every `.cpp` below `dir`, but for the Win32 implementations (`win32/` folders) unless
/// `windows`, and the query drivers (`drivers/`: what they share, when any driver's feature is
/// on; `sqlite/` and `postgres/`, each with its feature); asks Cargo (in `directives`) to rerun on
/// any change of a directory, `.cpp` or `.h`.
fn sources(dir: &str, windows: bool, drivers: Drivers, out: &mut Vec<Source>, directives: &mut String) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => fail_on("cannot read", dir, e),
    };
    for entry in entries {
        let entry = match entry {
            Ok(entry) => entry,
            Err(e) => fail_on("cannot read", dir, e),
        };
        let is_dir = match entry.file_type() {
            Ok(kind) => kind.is_dir(),
            Err(e) => fail_on("cannot read", dir, e),
        };
        let path = path_text(entry.path());
        let is_cpp = path.as_bytes().ends_with(b".cpp");
        if is_dir || is_cpp || path.as_bytes().ends_with(b".h") {
            directives.push_str("cargo:rerun-if-changed=");
            directives.push_str(&path);
            directives.push('\n');
        }
        if is_dir {
            // Compiled to nothing elsewhere: left out, rather than read, costed and parsed.
            if !windows && path.as_bytes().ends_with(b"/win32") {
                continue;
            }
            // No driver feature on: the package is built without any of them, as without drivers.
            let name = entry.file_name();
            if !(drivers.sqlite || drivers.postgres) && name == "drivers" {
                continue;
            }
            // Each database's folder with its own feature.
            let in_drivers = dir.as_bytes().ends_with(b"drivers");
            if in_drivers && ((name == "sqlite" && !drivers.sqlite) || (name == "postgres" && !drivers.postgres)) {
                continue;
            }
            sources(&path, windows, drivers, out, directives);
        } else if is_cpp {
            let cost = match fs::read(path.as_str()) {
                Ok(text) => compile_cost(&text),
                Err(e) => fail_on("cannot read", &path, e),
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

/// `#include "path"` and a line end.
fn include_line(path: &str) -> String {
    String::from("#include \"") + path + "\"\n"
}

/// The folders of `files` as pieces to deal: each the summed cost and the include lines of
/// the folder's files, in the order of `files`.
fn folders(files: &[Source]) -> Vec<Source> {
    let mut dirs: Vec<String> = Vec::new(); // the folder of each piece
    let mut pieces: Vec<Source> = Vec::new();
    for file in files {
        let bytes = file.path.as_bytes();
        let mut end = bytes.len();
        while end > 0 && bytes[end - 1] != b'/' {
            end -= 1;
        }
        let dir = &file.path[..end];
        let mut at = dirs.len();
        for i in 0..dirs.len() {
            if dirs[i] == dir {
                at = i;
                break;
            }
        }
        if at == dirs.len() {
            dirs.push(String::from(dir));
            pieces.push(Source { cost: 0, path: String::new() });
        }
        pieces[at].cost += file.cost;
        pieces[at].path.push_str(&include_line(&file.path));
    }
    pieces
}

/// The variable `name` when set, valid UTF-8 and not empty.
fn non_empty_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) if !value.is_empty() => Some(value),
        _ => None,
    }
}

/// Starts `program` with `args`; with `quiet`, its output is discarded, otherwise captured.
fn start(program: &str, args: &[String], quiet: bool) -> std::io::Result<Child> {
    let mut command = Command::new(program);
    for arg in args {
        command.arg(arg.as_str());
    }
    if quiet {
        command.stdout(Stdio::null()).stderr(Stdio::null());
    } else {
        command.stdout(Stdio::piped()).stderr(Stdio::piped());
    }
    command.spawn()
}

/// Whether clang++ runs here.
fn clang_runs() -> bool {
    match start("clang++", &[String::from("--version")], true) {
        Ok(mut child) => match child.wait() {
            Ok(status) => status.success(),
            Err(_) => false,
        },
        Err(_) => false,
    }
}

/// Stops the build when `program` could not be started: a missing compiler is named with what
/// the core needs.
fn fail_to_run(what: &str, program: &str, error: std::io::Error) -> ! {
    if error.kind() != std::io::ErrorKind::NotFound {
        fail_on(what, program, error);
    }
    let mut message = String::from("kelp-macros needs a C++20 compiler to build its C++ core, and `");
    message.push_str(program);
    message.push_str(
        "` was not found. Install GCC 11+ or Clang 14+ (on macOS: the Xcode command line tools, \
         `xcode-select --install`; on Windows: Visual Studio 2022 (MSVC 19.30+) with its C++ \
         tools, building from its developer prompt, or mingw-w64 for the GNU targets), or set \
         `CXX` (and `AR`) to the compiler (and archiver) to use.",
    );
    fail(&message)
}

/// Parallel jobs Cargo gives this script (`NUM_JOBS`), else the machine's, at least one.
fn jobs() -> usize {
    if let Some(n) = non_empty_var("NUM_JOBS") {
        if let Ok(n) = n.parse::<usize>() {
            return n.max(1);
        }
    }
    match std::thread::available_parallelism() {
        Ok(n) => n.get(),
        Err(_) => 2,
    }
}

/// The `sqlite` feature: fails, naming the package to install, when a program that includes
/// `sqlite3.h` and calls the library does not compile and link (GCC-style compilers; MSVC users
/// point `INCLUDE` and `LIB` at SQLite themselves).
fn check_sqlite(toolchain: &Toolchain, out_dir: &str) {
    if toolchain.msvc_style {
        return;
    }
    let probe = String::from(out_dir) + "/sqlite_probe.cpp";
    let program = "#include <sqlite3.h>\nint main() { return sqlite3_libversion_number() > 0 ? 0 : 1; }\n";
    if let Err(e) = fs::write(probe.as_str(), program.as_bytes()) {
        fail_on("cannot write", &probe, e);
    }
    let args = vec![probe, String::from("-o"), String::from(out_dir) + "/sqlite_probe", String::from("-lsqlite3")];
    let output = match start(&toolchain.compiler, &args, false) {
        Ok(child) => match child.wait_with_output() {
            Ok(output) => output,
            Err(e) => fail_on("cannot wait for", &toolchain.compiler, e),
        },
        Err(e) => fail_to_run("cannot run the C++ compiler", &toolchain.compiler, e),
    };
    if !output.status.success() {
        let mut message = String::from(
            "the `sqlite` feature of kelp-macros needs SQLite's header (sqlite3.h) and library \
             (libsqlite3): install them, on Debian and Ubuntu with `apt-get install libsqlite3-dev`; \
             the compiler said:\n",
        );
        message.push_str(&String::from_utf8_lossy(&output.stderr));
        fail(&message);
    }
}

/// The `postgres` feature: the directory of libpq's headers (`pg_config --includedir`, else
/// Debian's); fails, naming the package to install, when a program that includes `libpq-fe.h`
/// and calls the library does not compile and link (GCC-style compilers; MSVC users point
/// `INCLUDE` and `LIB` at libpq themselves).
fn check_postgres(toolchain: &Toolchain, out_dir: &str) -> Option<String> {
    if toolchain.msvc_style {
        return None;
    }
    let mut include_dir = String::from("/usr/include/postgresql");
    if let Ok(child) = start("pg_config", &[String::from("--includedir")], false) {
        if let Ok(output) = child.wait_with_output() {
            let text = String::from_utf8_lossy(&output.stdout);
            let dir = text.trim();
            if output.status.success() && !dir.is_empty() {
                include_dir = String::from(dir);
            }
        }
    }
    let probe = String::from(out_dir) + "/postgres_probe.cpp";
    let program = "#include <libpq-fe.h>\nint main() { return PQlibVersion() > 0 ? 0 : 1; }\n";
    if let Err(e) = fs::write(probe.as_str(), program.as_bytes()) {
        fail_on("cannot write", &probe, e);
    }
    let args = vec![
        String::from("-I") + &include_dir,
        probe,
        String::from("-o"),
        String::from(out_dir) + "/postgres_probe",
        String::from("-lpq"),
    ];
    let output = match start(&toolchain.compiler, &args, false) {
        Ok(child) => match child.wait_with_output() {
            Ok(output) => output,
            Err(e) => fail_on("cannot wait for", &toolchain.compiler, e),
        },
        Err(e) => fail_to_run("cannot run the C++ compiler", &toolchain.compiler, e),
    };
    if !output.status.success() {
        let mut message = String::from(
            "the `postgres` feature of kelp-macros needs PostgreSQL's client library libpq, its header \
             (libpq-fe.h) and library (libpq): install them, on Debian and Ubuntu with \
             `apt-get install libpq-dev`; the compiler said:\n",
        );
        message.push_str(&String::from_utf8_lossy(&output.stderr));
        fail(&message);
    }
    Some(include_dir)
}

/// The value of a variable Cargo always sets.
fn cargo_var(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => {
            let mut message = String::from(name);
            message.push_str(" is not set to UTF-8 text (this script is run by Cargo)");
            fail(&message)
        }
    }
}

fn main() {
    let out_dir = cargo_var("OUT_DIR");
    let core = cargo_var("CARGO_MANIFEST_DIR") + "/core";
    let mut directives = String::from("cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed=");
    directives.push_str(&core);
    directives.push_str(
        "\ncargo:rerun-if-changed=build\ncargo:rerun-if-env-changed=CXX\ncargo:rerun-if-env-changed=AR\ncargo:rerun-if-env-changed=KELP_CXX_OPT\n",
    );

    let target = cargo_var("TARGET");
    let sqlite = env::var_os("CARGO_FEATURE_SQLITE").is_some();
    let postgres = env::var_os("CARGO_FEATURE_POSTGRES").is_some();
    let mut files = Vec::new();
    sources(&core, contains(&target, "-windows"), Drivers { sqlite, postgres }, &mut files, &mut directives);
    sort_for_dealing(&mut files);
    // Printed before compiling, so that a failed build still reruns when a source changes.
    let _ = std::io::stdout().write_all(directives.as_bytes());
    directives.clear();

    let host = cargo_var("HOST");
    let (cxx, ar, opt_level, cxx_opt) =
        (non_empty_var("CXX"), non_empty_var("AR"), non_empty_var("OPT_LEVEL"), non_empty_var("KELP_CXX_OPT"));
    let crt_static = match env::var("CARGO_CFG_TARGET_FEATURE") {
        Ok(features) => contains(&features, "crt-static"),
        Err(_) => false,
    };
    let settings = Settings {
        target: &target,
        host: &host,
        cxx: cxx.as_deref(),
        ar: ar.as_deref(),
        opt_level: opt_level.as_deref(),
        cxx_opt: cxx_opt.as_deref(),
        crt_static,
    };
    let mut toolchain = toolchain(&settings, &clang_runs);
    if sqlite {
        check_sqlite(&toolchain, &out_dir);
        toolchain.flags.push(String::from(if toolchain.msvc_style { "/DKELP_DRIVER_SQLITE" } else { "-DKELP_DRIVER_SQLITE" }));
    }
    if postgres {
        if let Some(include_dir) = check_postgres(&toolchain, &out_dir) {
            toolchain.flags.push(String::from("-I") + &include_dir);
        }
        toolchain.flags.push(String::from(if toolchain.msvc_style { "/DKELP_DRIVER_POSTGRES" } else { "-DKELP_DRIVER_POSTGRES" }));
    }
    let cxx = &toolchain.compiler;
    let unit_count = jobs().min(files.len().max(1));

    // What is dealt into units: whole folders when each fits in a unit's share, as the files of
    // a folder share most of their headers and template instantiations, which a unit compiles
    // once; single files otherwise (many jobs). Each piece is its cost and its list of includes.
    let mut pieces = folders(&files);
    let mut total = 0;
    let mut largest = 0;
    for piece in &pieces {
        total += piece.cost;
        largest = largest.max(piece.cost);
    }
    if largest * unit_count as u64 > total {
        pieces.clear();
        for file in &files {
            pieces.push(Source { cost: file.cost, path: include_line(&file.path) });
        }
    }
    sort_for_dealing(&mut pieces);

    // Deal the pieces into units of about equal cost, costliest first, each to the lightest.
    let mut units: Vec<Source> = Vec::new();
    for _ in 0..unit_count {
        units.push(Source { cost: 0, path: String::new() });
    }
    for piece in &pieces {
        let mut lightest = 0;
        for i in 1..unit_count {
            if units[i].cost < units[lightest].cost {
                lightest = i;
            }
        }
        let unit = &mut units[lightest];
        unit.cost += piece.cost;
        unit.path.push_str(&piece.path);
    }

    // One compiler process per unit, all started at once, then waited for in turn.
    let mut unit_files: Vec<String> = Vec::new();
    let mut objects: Vec<String> = Vec::new();
    let mut children: Vec<Child> = Vec::new();
    for i in 0..unit_count {
        let stem = out_dir.clone() + "/kelp_core_" + &i.to_string();
        let unit = stem.clone() + ".cpp";
        let object = stem + toolchain.object_suffix;
        let text = String::from(UNIT_PREAMBLE) + &units[i].path;
        let unchanged = match fs::read(unit.as_str()) {
            Ok(old) => old == text.as_bytes(),
            Err(_) => false,
        };
        if !unchanged {
            if let Err(e) = fs::write(unit.as_str(), text.as_bytes()) {
                fail_on("cannot write", &unit, e);
            }
        }
        let args = compile_args(&toolchain, &core, &unit, &object);
        match start(cxx, &args, false) {
            Ok(child) => children.push(child),
            Err(e) => fail_to_run("cannot run the C++ compiler", cxx, e),
        }
        unit_files.push(unit);
        objects.push(object);
    }
    let mut failures = String::new();
    let mut i = 0;
    for child in children {
        match child.wait_with_output() {
            Ok(output) if output.status.success() => {}
            Ok(output) => {
                failures.push_str(&unit_files[i]);
                failures.push_str(":\n");
                // cl.exe writes its diagnostics to standard output.
                failures.push_str(&String::from_utf8_lossy(&output.stdout));
                failures.push_str(&String::from_utf8_lossy(&output.stderr));
                failures.push('\n');
            }
            Err(e) => fail_on("cannot wait for the C++ compiler", cxx, e),
        }
        i += 1;
    }
    if !failures.is_empty() {
        let mut message = String::from(
            "compiling the C++ core failed (it is compiled as unity units, so names private to one \
             .cpp file must not be reused in another):\n",
        );
        while failures.as_bytes().ends_with(b"\n") {
            failures.pop();
        }
        message.push_str(&failures);
        fail(&message);
    }

    let lib = out_dir.clone() + "/" + toolchain.library_file;
    let _ = fs::remove_file(lib.as_str());
    let ar = &toolchain.archiver;
    let args = archive_args(&toolchain, &lib, &objects);
    let archived = match start(ar, &args, false) {
        Ok(child) => match child.wait_with_output() {
            Ok(output) => output.status.success(),
            Err(e) => fail_on("cannot wait for", ar, e),
        },
        Err(e) => fail_to_run("cannot run", ar, e),
    };
    if !archived {
        fail(&(String::from("archiving the C++ core with `") + ar + "` failed"));
    }

    directives.push_str("cargo:rustc-link-search=native=");
    directives.push_str(&out_dir);
    directives.push_str("\ncargo:rustc-link-lib=static=kelp_core\n");
    if sqlite {
        directives.push_str("cargo:rustc-link-lib=dylib=sqlite3\n");
    }
    if postgres {
        directives.push_str(if toolchain.msvc_style { "cargo:rustc-link-lib=dylib=libpq\n" } else { "cargo:rustc-link-lib=dylib=pq\n" });
    }
    if let Some(runtime) = toolchain.runtime {
        directives.push_str("cargo:rustc-link-lib=dylib=");
        directives.push_str(runtime);
        directives.push('\n');
    }
    if let Err(e) = std::io::stdout().write_all(directives.as_bytes()) {
        fail_on("cannot write to", "Cargo", e);
    }
}
