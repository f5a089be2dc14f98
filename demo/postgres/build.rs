// Rebuilds the demo when a migration is added or removed: each migration's content is tracked
// through its include_str!, but the directory's listing is not.
fn main() {
    println!("cargo:rerun-if-changed=migrations");
}
