// Plain rustc errors, checked like the macros' own: message, line and the exact text pointed at.
fn literals() {
    let _a: i32 = "one"; //~ ERROR mismatched types @ "one"
    let _b: bool = 1;
    //~^ ERROR mismatched types @ 1
    let _c: char = 2; let _d: u8 = 'x';
    //~^ ERROR mismatched types @ 2
    //~| ERROR mismatched types @ 'x'
}
