#[repr(i32)]
pub enum Status { Active = 1, Inactive = 2, Banned = 3, Deleted = 4 }
