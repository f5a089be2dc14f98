// How the C++ core is compiled for a target: the compiler and its flags, the archiver, and the
// C++ runtime library the macro package links. A pure decision, from the target and the build
// environment; build.rs includes this file, and tests/cargo/build_platform compiles it alone to
// test the table. Written, like build.rs, with plain loops and few generic calls.

/// The inputs of the decision: what Cargo and the user set in the build script's environment.
pub struct Settings<'a> {
    /// `TARGET`, e.g. `x86_64-unknown-linux-gnu`, `aarch64-apple-darwin`, `x86_64-pc-windows-msvc`.
    pub target: &'a str,
    /// `HOST`, the triple the build runs on.
    pub host: &'a str,
    /// `CXX` and `AR`, when set and not empty.
    pub cxx: Option<&'a str>,
    pub ar: Option<&'a str>,
    /// Cargo's `OPT_LEVEL` for the package ("0" to "3", "s", "z").
    pub opt_level: Option<&'a str>,
    /// `KELP_CXX_OPT`: the optimisation flag to pass instead of the one `opt_level` gives.
    pub cxx_opt: Option<&'a str>,
    /// Whether `CARGO_CFG_TARGET_FEATURE` holds `crt-static` (MSVC: the static C runtime).
    pub crt_static: bool,
}

/// How to build the core for one target.
pub struct Toolchain {
    pub compiler: String,
    /// `cl.exe`-style options (`/c`, `/Fo`) rather than GCC-style ones (`-c`, `-o`).
    pub msvc_style: bool,
    /// Options of every compile, the optimisation level last.
    pub flags: Vec<String>,
    pub object_suffix: &'static str,
    pub archiver: String,
    /// The static library's file name, as the linker looks for `kelp_core` on the target.
    pub library_file: &'static str,
    /// The C++ runtime to link as a dynamic library; none where the compiler's own runtime comes
    /// with the C runtime (MSVC).
    pub runtime: Option<&'static str>,
}

/// Options of every GCC-style compile (GCC, Clang, Apple's clang): each of them Apple's clang
/// accepts too.
const GNU_FLAGS: [&str; 6] = ["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-rtti", "-pipe", "-w"];

/// Options of every `cl.exe`-style compile (MSVC, clang-cl): C++20, sources read as UTF-8,
/// C++ exceptions (extern "C" functions taken not to throw), no RTTI, no warnings.
const MSVC_FLAGS: [&str; 6] = ["/nologo", "/std:c++20", "/utf-8", "/EHsc", "/GR-", "/w"];

/// First lines of every unity unit: a compiler too old for the core stops with this message
/// rather than with errors deep inside it.
pub const UNIT_PREAMBLE: &str = "\
#if defined(_MSC_VER) && !defined(__clang__)
#if _MSC_VER < 1930
#error \"kelp-macros: the C++ core needs a C++20 compiler: MSVC 19.30 (Visual Studio 2022) or newer\"
#endif
#elif defined(__clang__)
#if __clang_major__ < 14
#error \"kelp-macros: the C++ core needs a C++20 compiler: Clang 14 or newer\"
#endif
#elif defined(__GNUC__)
#if __GNUC__ < 11
#error \"kelp-macros: the C++ core needs a C++20 compiler: GCC 11 or newer\"
#endif
#endif
";

/// Whether `needle` occurs in `text` (a plain loop: `str::contains` brings a searcher to compile).
pub fn contains(text: &str, needle: &str) -> bool {
    let (text, needle) = (text.as_bytes(), needle.as_bytes());
    let mut start = 0;
    while start + needle.len() <= text.len() {
        if &text[start..start + needle.len()] == needle {
            return true;
        }
        start += 1;
    }
    false
}

/// The last component of a program path, lower-cased, without `.exe`: `clang-cl` for
/// `C:\LLVM\bin\clang-cl.EXE`.
fn program_stem(program: &str) -> String {
    let bytes = program.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let mut stem = program[start..].to_ascii_lowercase();
    if stem.as_bytes().ends_with(b".exe") {
        stem.truncate(stem.len() - 4);
    }
    stem
}

/// The optimisation option for Cargo's level: GCC-style, or `cl.exe`'s (which has no level
/// between none and full speed; `/O1` optimises for size).
fn opt_flag(level: &str, msvc_style: bool) -> &'static str {
    if msvc_style {
        return match level {
            "1" | "2" | "3" => "/O2",
            "s" | "z" => "/O1",
            _ => "/Od",
        };
    }
    match level {
        "1" => "-O1",
        "2" => "-O2",
        "3" => "-O3",
        "s" | "z" => "-Os",
        _ => "-O0",
    }
}

/// The toolchain for `settings`. `clang_runs` is asked only when no compiler is named and the
/// target takes a GCC-style one: clang++ compiles the core unoptimised about a third faster than
/// g++, so it is preferred to the system's `c++` when installed.
pub fn toolchain(settings: &Settings, clang_runs: &dyn Fn() -> bool) -> Toolchain {
    let target = settings.target;
    let msvc_target = target.as_bytes().ends_with(b"-msvc");
    let windows_gnu = contains(target, "-windows-gnu");
    // A mingw-w64 cross compiler from another host is named after the target's architecture.
    let mingw_prefix = if windows_gnu && !contains(settings.host, "-windows-") {
        let arch = match target.find('-') {
            Some(end) => &target[..end],
            None => target,
        };
        Some(String::from(arch) + "-w64-mingw32-")
    } else {
        None
    };

    let compiler = match settings.cxx {
        Some(cxx) => String::from(cxx),
        None if msvc_target => String::from("cl.exe"),
        None => match &mingw_prefix {
            Some(prefix) => prefix.clone() + "g++",
            None => String::from(if clang_runs() { "clang++" } else { "c++" }),
        },
    };
    let stem = program_stem(&compiler);
    let msvc_style = msvc_target || stem == "cl" || stem == "clang-cl";

    let mut flags: Vec<String> = Vec::new();
    if msvc_style {
        for flag in MSVC_FLAGS {
            flags.push(String::from(flag));
        }
        // The C runtime Rust links on this target: the DLL unless `crt-static` is on.
        flags.push(String::from(if settings.crt_static { "/MT" } else { "/MD" }));
    } else {
        for flag in GNU_FLAGS {
            flags.push(String::from(flag));
        }
        // Code on Windows is position-independent anyway, and GCC says so for -fPIC. The C99
        // printf family of mingw-w64 prints floating-point numbers exactly, as the JSON reader's
        // messages need; that of the system's msvcrt.dll does not.
        if windows_gnu {
            flags.push(String::from("-D__USE_MINGW_ANSI_STDIO=1"));
        } else {
            flags.push(String::from("-fPIC"));
        }
    }
    flags.push(match settings.cxx_opt {
        Some(opt) => String::from(opt),
        None => String::from(opt_flag(settings.opt_level.unwrap_or("0"), msvc_style)),
    });

    let archiver = match settings.ar {
        Some(ar) => String::from(ar),
        None if msvc_style => String::from(if stem == "clang-cl" { "llvm-lib" } else { "lib.exe" }),
        None => match &mingw_prefix {
            Some(prefix) => prefix.clone() + "ar",
            None => String::from("ar"),
        },
    };

    let runtime = if msvc_target {
        None
    } else if contains(target, "-apple-") || contains(target, "freebsd") || contains(target, "windows-gnullvm") {
        Some("c++")
    } else {
        Some("stdc++")
    };

    Toolchain {
        compiler,
        msvc_style,
        flags,
        object_suffix: if msvc_style { ".obj" } else { ".o" },
        archiver,
        library_file: if msvc_style { "kelp_core.lib" } else { "libkelp_core.a" },
        runtime,
    }
}

/// The arguments that compile `unit` into `object`, with the core's headers under `include`.
pub fn compile_args(toolchain: &Toolchain, include: &str, unit: &str, object: &str) -> Vec<String> {
    let mut args = toolchain.flags.clone();
    if toolchain.msvc_style {
        args.push(String::from("/I") + include);
        args.push(String::from("/c"));
        args.push(String::from(unit));
        args.push(String::from("/Fo") + object);
    } else {
        args.push(String::from("-I"));
        args.push(String::from(include));
        args.push(String::from("-c"));
        args.push(String::from(unit));
        args.push(String::from("-o"));
        args.push(String::from(object));
    }
    args
}

/// The arguments that archive `objects` into the static library `library`.
pub fn archive_args(toolchain: &Toolchain, library: &str, objects: &[String]) -> Vec<String> {
    let mut args = Vec::new();
    if toolchain.msvc_style {
        args.push(String::from("/NOLOGO"));
        args.push(String::from("/OUT:") + library);
    } else {
        args.push(String::from("crs"));
        args.push(String::from(library));
    }
    for object in objects {
        args.push(object.clone());
    }
    args
}
