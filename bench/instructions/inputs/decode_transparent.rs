pub struct UserId(i64);
