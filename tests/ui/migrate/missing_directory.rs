// A directory that does not exist: a plain error at the whole invocation, "error canonicalizing
// migration directory <package root>/./no_such_migrations: No such file or directory (os error 2)".
fn missing() {
    let _m = kelp::migrate!("./no_such_migrations"); //~ ERROR /./no_such_migrations: No such file or directory (os error 2) @ kelp::migrate!("./no_such_migrations")
}
