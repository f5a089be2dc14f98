pub struct Record {
    pub field_0: i64,
    pub field_1: String,
    pub field_2: Option<String>,
    #[kelp(rename = "flag")]
    pub field_3: bool,
    pub field_4: f64,
    pub field_5: i32,
    #[kelp(default)]
    pub field_6: Option<i64>,
    pub field_7: String,
    #[kelp(try_from = "i64")]
    pub field_8: u32,
    #[kelp(json)]
    pub field_9: Vec<String>,
}
