// `#[kelp::test]` on an item that is not a function: the parser's error at the offending token,
// and the item is not emitted again.

#[kelp::test]
struct NotATest; //~ ERROR expected `fn` @ struct

fn main() {}
