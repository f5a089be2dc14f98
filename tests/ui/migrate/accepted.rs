//@ check-pass
// A normal and a raw string literal name the same directory; the result is a `Migrator` value.
static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!("./migrations");
static RAW: kelp::migrate::Migrator = kelp::migrate!(r"./migrations");

#[test]
fn same() {
    assert_eq!(MIGRATOR, RAW);
}
