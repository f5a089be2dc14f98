// A derive on a function never reaches the macro: rustc itself refuses it. (The derive's own
// error for an input that is not a struct, enum or union is covered by the C++ parser tests.)

#[derive(kelp::FromRow)] //~ ERROR `derive` may only be applied to `struct`s, `enum`s and `union`s @ #[derive(kelp::FromRow)]
fn not_a_struct() {}

fn main() {
    not_a_struct();
}
