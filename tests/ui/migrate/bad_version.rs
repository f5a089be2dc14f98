// package-root/bad_version holds v1_init.sql: the whole directory is refused, at the invocation.
fn bad_version() {
    let _m = kelp::migrate!("./bad_version"); //~ ERROR error parsing migration filename "v1_init.sql"; expected integer version prefix (e.g. `01_foo.sql`) @ kelp::migrate!("./bad_version")
}
