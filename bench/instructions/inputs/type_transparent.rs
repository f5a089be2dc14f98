#[kelp(transparent)]
pub struct Meters<T: Copy>(T);
