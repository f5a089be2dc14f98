#[repr(u8)]
pub enum Level { Low = 1, Mid = 5, High = 10 }
