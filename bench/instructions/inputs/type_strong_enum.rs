#[kelp(rename_all = "snake_case")]
pub enum Mood { HappyDay, SoSo, RatherGrim, #[kelp(rename = "?")] Unknown }
