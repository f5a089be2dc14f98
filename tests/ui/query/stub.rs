// The query macros forward to `expand_query!`; its errors point at the user's invocation.
fn queries() {
    let _a = kelp::expand_query!(source = "SELECT 1"); //~ ERROR expand_query! is not available yet
    let _b = kelp::query!("SELECT 1"); //~ ERROR expand_query! is not available yet @ kelp::query!("SELECT 1")
}
