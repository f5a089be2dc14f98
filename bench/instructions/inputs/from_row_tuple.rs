pub struct Pair<'r>(i64, &'r str, #[kelp(default)] Option<bool>);
