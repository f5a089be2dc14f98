// Paths the macro refuses before reading anything: the error points at the literal.
fn absolute() {
    let _m = kelp::migrate!("/tmp/migrations"); //~ ERROR absolute paths will only work on the current machine @ "/tmp/migrations"
}

fn single_component() {
    let _m = kelp::migrate!("migrations"); //~ ERROR paths relative to the current file's directory are not currently supported @ "migrations"
}
