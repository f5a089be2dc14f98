// Errors of the describe step, each at its SQL literal.
fn main() {
    let _ = kelp::query!("SELECT nope FROM users");
    let _ = kelp::query!("SELECT balance FROM users");
    let _ = kelp::query!("SELECT id\nFROM users WHERE\n  id = = 1");
}
