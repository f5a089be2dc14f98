// What rustc's own `char` methods give for every code point, one line each, for run.py to
// compare with the core's tables (core_chars.cpp prints the same):
//   HEX ALNUM LOWER UPPER DEBUG
// ALNUM is 1 or 0 (`is_alphanumeric`); LOWER and UPPER are `=` for the code point itself, else
// the code points of `to_lowercase` / `to_uppercase` in hex joined by `,`; DEBUG is `=` when
// `{:?}` of the one-character string writes it as itself, `u` when as `\u{HEX}` of itself, else
// what it writes between the quotes.
// The first line is `unicode VERSION` (`char::UNICODE_VERSION`). Built with plain rustc, no crates.
use std::fmt::Write as _;
use std::io::Write as _;

fn mapping(c: char, mapped: impl Iterator<Item = char>, line: &mut String) {
    let mapped: Vec<char> = mapped.collect();
    if mapped.len() == 1 && mapped[0] == c {
        line.push('=');
        return;
    }
    for (i, m) in mapped.iter().enumerate() {
        if i > 0 {
            line.push(',');
        }
        write!(line, "{:X}", *m as u32).unwrap();
    }
}

fn main() {
    let (major, minor, update) = char::UNICODE_VERSION;
    let stdout = std::io::stdout();
    let mut out = std::io::BufWriter::new(stdout.lock());
    writeln!(out, "unicode {major}.{minor}.{update}").unwrap();
    let mut line = String::new();
    for c in (0..=0x10FFFFu32).filter_map(char::from_u32) {
        line.clear();
        write!(line, "{:X} {} ", c as u32, c.is_alphanumeric() as u8).unwrap();
        mapping(c, c.to_lowercase(), &mut line);
        line.push(' ');
        mapping(c, c.to_uppercase(), &mut line);
        line.push(' ');
        let debug = format!("{:?}", c.to_string());
        let inner = &debug[1..debug.len() - 1];
        if inner.chars().eq(std::iter::once(c)) {
            line.push('=');
        } else if inner == format!("\\u{{{:x}}}", c as u32) {
            line.push('u');
        } else {
            line.push_str(inner);
        }
        line.push('\n');
        out.write_all(line.as_bytes()).unwrap();
    }
    out.flush().unwrap();
}
