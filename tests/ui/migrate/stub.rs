fn migrator() {
    let _m = kelp::migrate!("./migrations"); //~ ERROR migrate! is not available yet @ kelp::migrate!("./migrations")
}
