// Reads the table of JSON documents (tests/conformance/json_serde/cases.txt) with serde_json and checks
// that every message is the one the table expects, as the C++ reader gives it.
// Usage: json_serde CASES [--print]   (--print writes the table with serde_json's answers)
use serde::Deserialize;
use std::process::ExitCode;

#[derive(Deserialize)]
#[allow(dead_code)]
struct DynQueryData {
    db_name: String,
    query: String,
    describe: serde_json::Value,
    hash: String,
}

#[derive(Deserialize)]
#[allow(dead_code)]
struct CargoMetadata {
    workspace_root: String,
}

fn unescape(field: &str) -> Vec<u8> {
    let bytes = field.as_bytes();
    let mut out = Vec::new();
    let mut i = 0;
    while i < bytes.len() {
        if bytes[i] == b'\\' && i + 1 < bytes.len() {
            match bytes[i + 1] {
                b'n' => out.push(b'\n'),
                b't' => out.push(b'\t'),
                b'r' => out.push(b'\r'),
                b'\\' => out.push(b'\\'),
                b'x' => {
                    let hex = std::str::from_utf8(&bytes[i + 2..i + 4]).unwrap();
                    out.push(u8::from_str_radix(hex, 16).unwrap());
                    i += 2;
                }
                other => panic!("unknown escape \\{}", other as char),
            }
            i += 2;
        } else {
            out.push(bytes[i]);
            i += 1;
        }
    }
    out
}

fn answer<T: for<'a> Deserialize<'a>>(document: &[u8]) -> String {
    match serde_json::from_slice::<T>(document) {
        Ok(_) => "ok".to_string(),
        Err(e) => e.to_string(),
    }
}

fn main() -> ExitCode {
    let args: Vec<String> = std::env::args().collect();
    let table = std::fs::read_to_string(&args[1]).expect("cannot read the table");
    let print = args.iter().any(|a| a == "--print");
    let (mut checked, mut failed) = (0, 0);
    for line in table.lines() {
        let fields: Vec<&str> = line.splitn(3, '\t').collect();
        if line.starts_with('#') || fields.len() != 3 {
            if print {
                println!("{}", line);
            }
            continue;
        }
        let document = unescape(fields[1]);
        let got = match fields[0] {
            "value" => answer::<serde_json::Value>(&document),
            "offline" => answer::<DynQueryData>(&document),
            "metadata" => answer::<CargoMetadata>(&document),
            other => panic!("unknown reader {}", other),
        };
        checked += 1;
        if print {
            println!("{}\t{}\t{}", fields[0], fields[1], got);
        } else if got != fields[2] {
            failed += 1;
            println!("MISMATCH {} {}\n  table:      {}\n  serde_json: {}", fields[0], fields[1], fields[2], got);
        }
    }
    if !print {
        println!("{} passed, {} failed", checked - failed, failed);
    }
    if failed == 0 { ExitCode::SUCCESS } else { ExitCode::FAILURE }
}
