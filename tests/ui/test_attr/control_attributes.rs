// A function without parameters takes no arguments: the error points at the first of them.
#[kelp::test(migrations = false, fixtures("users"))] //~ ERROR control attributes are not allowed unless automatic test DB management is used; see docs @ migrations = false
fn plain() {}
