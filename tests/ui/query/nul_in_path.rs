// A query file whose path holds a NUL byte is refused, not cut at the NUL (which would read
// ./queries/cached.sql): the error is the canonicalisation's, at the literal.
fn nul_after_an_existing_file() {
    let _ = kelp::query_file!("./queries/cached.sql\0x"); //~ ERROR file name contained an unexpected NUL byte @ "./queries/cached.sql\0x"
}
