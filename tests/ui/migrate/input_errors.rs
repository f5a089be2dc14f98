// The input must be exactly one string literal; anything else is refused where it goes wrong.
fn inputs() {
    let _a = kelp::migrate!(42); //~ ERROR expected string literal @ 42
    let _b = kelp::migrate!(b"./migrations"); //~ ERROR expected string literal @ b"./migrations"
    let _c = kelp::migrate!(); //~ ERROR unexpected end of input, expected string literal @ kelp::migrate!()
    let _d = kelp::migrate!("./migrations", "./migrations"); //~ ERROR unexpected token @ ,
    let _e = kelp::migrate!("./migrations" + 1); //~ ERROR unexpected token @ +
}
