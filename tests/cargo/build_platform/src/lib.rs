//! The build script's platform table (macros/build/platform.rs), compiled here on its own so
//! that its decisions for targets this machine cannot build for are tested.

#[path = "../../../../macros/build/platform.rs"]
#[allow(dead_code)]
mod platform;

#[cfg(test)]
mod tests {
    use super::platform::*;

    fn settings(target: &'static str) -> Settings<'static> {
        Settings {
            target,
            host: "x86_64-unknown-linux-gnu",
            cxx: None,
            ar: None,
            opt_level: None,
            cxx_opt: None,
            crt_static: false,
        }
    }

    fn with_clang(s: &Settings) -> Toolchain {
        toolchain(s, &|| true)
    }

    fn has(flags: &[String], flag: &str) -> bool {
        flags.iter().any(|f| f == flag)
    }

    // Per target without CXX or AR: compiler, archiver, flag style, library file and runtime.
    #[test]
    fn each_target_gets_its_compiler_archiver_and_runtime() {
        struct Case {
            target: &'static str,
            host: &'static str,
            compiler: &'static str,
            archiver: &'static str,
            msvc_style: bool,
            library: &'static str,
            runtime: Option<&'static str>,
        }
        let linux = "x86_64-unknown-linux-gnu";
        let cases = [
            Case { target: linux, host: linux, compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("stdc++") },
            Case { target: "aarch64-unknown-linux-musl", host: linux, compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("stdc++") },
            Case { target: "aarch64-apple-darwin", host: "aarch64-apple-darwin", compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("c++") },
            Case { target: "x86_64-apple-darwin", host: "aarch64-apple-darwin", compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("c++") },
            Case { target: "x86_64-unknown-freebsd", host: "x86_64-unknown-freebsd", compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("c++") },
            Case { target: "x86_64-pc-windows-gnu", host: "x86_64-pc-windows-gnu", compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("stdc++") },
            Case { target: "x86_64-pc-windows-gnu", host: linux, compiler: "x86_64-w64-mingw32-g++", archiver: "x86_64-w64-mingw32-ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("stdc++") },
            Case { target: "i686-pc-windows-gnu", host: linux, compiler: "i686-w64-mingw32-g++", archiver: "i686-w64-mingw32-ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("stdc++") },
            Case { target: "aarch64-pc-windows-gnullvm", host: "aarch64-pc-windows-gnullvm", compiler: "clang++", archiver: "ar", msvc_style: false, library: "libkelp_core.a", runtime: Some("c++") },
            Case { target: "x86_64-pc-windows-msvc", host: "x86_64-pc-windows-msvc", compiler: "cl.exe", archiver: "lib.exe", msvc_style: true, library: "kelp_core.lib", runtime: None },
            Case { target: "aarch64-pc-windows-msvc", host: "x86_64-pc-windows-msvc", compiler: "cl.exe", archiver: "lib.exe", msvc_style: true, library: "kelp_core.lib", runtime: None },
        ];
        for case in &cases {
            let mut s = settings(case.target);
            s.host = case.host;
            let t = with_clang(&s);
            let what = format!("{} on {}", case.target, case.host);
            assert_eq!(t.compiler, case.compiler, "{what}");
            assert_eq!(t.archiver, case.archiver, "{what}");
            assert_eq!(t.msvc_style, case.msvc_style, "{what}");
            assert_eq!(t.library_file, case.library, "{what}");
            assert_eq!(t.object_suffix, if case.msvc_style { ".obj" } else { ".o" }, "{what}");
            assert_eq!(t.runtime, case.runtime, "{what}");
        }
        // Without clang++, the system's compiler.
        assert_eq!(toolchain(&settings(linux), &|| false).compiler, "c++");
    }

    #[test]
    fn gnu_style_flags_are_ones_apples_clang_has() {
        let t = with_clang(&settings("aarch64-apple-darwin"));
        let expected = ["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-rtti", "-pipe", "-w", "-fPIC", "-O0"];
        assert_eq!(t.flags, expected);
        // Windows code is position-independent without asking; mingw-w64's own printf is exact.
        let mingw = with_clang(&settings("x86_64-pc-windows-gnu"));
        assert!(!has(&mingw.flags, "-fPIC"));
        assert!(has(&mingw.flags, "-D__USE_MINGW_ANSI_STDIO=1"));
        let args = compile_args(&t, "/core", "/out/u.cpp", "/out/u.o");
        assert_eq!(args[expected.len()..], ["-I", "/core", "-c", "/out/u.cpp", "-o", "/out/u.o"]);
        assert_eq!(archive_args(&t, "/out/libkelp_core.a", &["a.o".into(), "b.o".into()]), ["crs", "/out/libkelp_core.a", "a.o", "b.o"]);
    }

    #[test]
    fn msvc_style_flags_for_cl_and_clang_cl() {
        let t = with_clang(&settings("x86_64-pc-windows-msvc"));
        assert_eq!(t.flags, ["/nologo", "/std:c++20", "/utf-8", "/EHsc", "/GR-", "/w", "/MD", "/Od"]);
        let mut s = settings("x86_64-pc-windows-msvc");
        s.crt_static = true;
        assert!(has(&with_clang(&s).flags, "/MT"));
        let args = compile_args(&t, "C:/src/core", "C:/out/u.cpp", "C:/out/u.obj");
        assert_eq!(args[t.flags.len()..], ["/IC:/src/core", "/c", "C:/out/u.cpp", "/FoC:/out/u.obj"]);
        assert_eq!(archive_args(&t, "C:/out/kelp_core.lib", &["a.obj".into()]), ["/NOLOGO", "/OUT:C:/out/kelp_core.lib", "a.obj"]);

        // clang-cl named by CXX, by any path and case: cl-style flags and LLVM's archiver.
        s.cxx = Some("C:\\LLVM\\bin\\Clang-CL.EXE");
        let clang_cl = with_clang(&s);
        assert!(clang_cl.msvc_style);
        assert_eq!(clang_cl.archiver, "llvm-lib");
        assert_eq!(clang_cl.compiler, "C:\\LLVM\\bin\\Clang-CL.EXE");
        s.ar = Some("lld-link /lib");
        assert_eq!(with_clang(&s).archiver, "lld-link /lib");
    }

    #[test]
    fn optimisation_level_follows_cargo_and_kelp_cxx_opt_wins() {
        let cases = [
            ("0", "-O0", "/Od"),
            ("1", "-O1", "/O2"),
            ("2", "-O2", "/O2"),
            ("3", "-O3", "/O2"),
            ("s", "-Os", "/O1"),
            ("z", "-Os", "/O1"),
        ];
        for (level, gnu, msvc) in cases {
            let mut s = settings("x86_64-unknown-linux-gnu");
            s.opt_level = Some(level);
            assert_eq!(with_clang(&s).flags.last().unwrap(), gnu, "{level}");
            s.target = "x86_64-pc-windows-msvc";
            assert_eq!(with_clang(&s).flags.last().unwrap(), msvc, "{level}");
            s.cxx_opt = Some("/O1");
            assert_eq!(with_clang(&s).flags.last().unwrap(), "/O1", "{level}");
        }
    }

    #[test]
    fn named_compiler_wins_and_clang_is_not_probed() {
        let mut s = settings("x86_64-unknown-linux-gnu");
        s.cxx = Some("g++-12");
        s.ar = Some("gcc-ar-12");
        let t = toolchain(&s, &|| panic!("clang++ probed although CXX is set"));
        assert_eq!((t.compiler.as_str(), t.archiver.as_str(), t.msvc_style), ("g++-12", "gcc-ar-12", false));
        // A GNU-style compiler named for a Windows GNU target keeps GNU flags.
        s.target = "x86_64-pc-windows-gnu";
        s.cxx = Some("x86_64-w64-mingw32-g++-posix");
        assert!(!toolchain(&s, &|| false).msvc_style);
        // For MSVC targets cl.exe is the default, without probing.
        let t = toolchain(&settings("x86_64-pc-windows-msvc"), &|| panic!("probed"));
        assert_eq!(t.compiler, "cl.exe");
    }
}
