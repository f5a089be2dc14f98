// A NUL byte ends the path for the operating system, so "./migrations\0..." would embed
// ./migrations: the path is refused instead, when the directory is canonicalised ("error
// canonicalizing migration directory <package root>/./migrations\0-no-such-dir: ...").
fn nul_after_an_existing_directory() {
    let _m = kelp::migrate!("./migrations\0-no-such-dir"); //~ ERROR -no-such-dir: file name contained an unexpected NUL byte @ kelp::migrate!("./migrations\0-no-such-dir")
}
