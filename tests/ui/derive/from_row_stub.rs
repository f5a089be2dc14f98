#[derive(kelp::FromRow)] //~ ERROR is not available yet
struct S;
