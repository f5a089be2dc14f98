//! Literals the bridge makes itself are the ones the compiler would lex.

use kelp_bridge_check::same_literals;

mod made {
    super::same_literals!(
        "field_0" "" "with space and 'quote'" "~!@#$%^&*()" 0 1 47u8 255u8 65535u16 1i64 9223372036854775807i64
        4294967295u32 18446744073709551615u64 127i8 32767i16 2147483647i32 7usize 7isize
    );
}

mod lexed {
    // Escapes, non-ASCII, other kinds, suffixes and forms the constructors would write otherwise.
    super::same_literals!(
        "tab\t" "quote\"" "back\\slash" "caf\u{e9}" "café" "new
line" r"raw" r#"raw "hash""# b"bytes" 'c' b'c' "suffix"x 1.5 1e3 2.0f64 1f32 0x1F 0o7 0b1 1_000
        007 256u8 128i8 18446744073709551616u64 1u128 1i128 1foo
    );
}

#[test]
fn constructors_cover_strings_and_integers() {
    assert_eq!(made::MADE, 18);
    assert_eq!(lexed::MADE, 0);
}
