// The query macro's input: errors point at the tokens at fault, also when the runtime's macros
// forward the tokens (inside invisible groups).
fn direct() {
    let _ = kelp::expand_query!(source = "SELECT 1" "SELECT 2"); //~ ERROR expected `,` @ "SELECT 2"
    let _ = kelp::expand_query!(source = "SELECT 1", limit = 1); //~ ERROR unexpected input key: limit @ limit
    let _ = kelp::expand_query!(scalar = _, record = i32, source = "x"); //~ ERROR colliding `scalar` or `record` key @ i32
    let _ = kelp::expand_query!(source = "x", checked = 0); //~ ERROR expected boolean literal @ 0
    let _ = kelp::expand_query!(source = "x", scalar = x); //~ ERROR expected `_` @ x
    let _ = kelp::expand_query!(source = "x",); //~ ERROR unexpected end of input, expected identifier
    let _ = kelp::expand_query!(); //~ ERROR unexpected end of input, expected `source` or `source_file` key @ kelp::expand_query!()
}

struct Row;

fn forwarded() {
    let _ = kelp::query_as!(Row, 42); //~ ERROR expected string literal @ 42
    let _ = kelp::query_file!("x.sql"); //~ ERROR paths relative to the current file's directory are not currently supported @ "x.sql"
    let _ = kelp::query_file!("/etc/x.sql"); //~ ERROR absolute paths will only work on the current machine @ "/etc/x.sql"
    let _ = kelp::query_file!("./queries/none.sql"); //~ ERROR No such file or directory (os error 2) @ "./queries/none.sql"
    let _ = kelp::query_file!("./queries"); //~ ERROR failed to read query file at @ "./queries"
}
