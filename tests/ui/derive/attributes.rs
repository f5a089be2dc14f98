// Misused `#[kelp(...)]` attributes: each error points at the offending tokens.
#[derive(kelp::Type)]
#[kelp(rename_all = "Snake_Case")] //~ ERROR unexpected value for rename_all @ "Snake_Case"
enum Mood { Happy }

#[derive(kelp::Type)]
#[kelp(transparent, transparent)] //~ ERROR duplicate attribute @ #[kelp(transparent, transparent)]
struct Meters(f64);

#[derive(kelp::Type)]
#[kelp(transparent = true)] //~ ERROR expected `,` @ =
struct Feet(f64);

#[derive(kelp::Type)]
#[repr(i32)]
#[kelp(rename_all = "lowercase")]
enum Status { Active } //~^^ ERROR unexpected #[kelp(rename_all = ..)]

#[derive(kelp::Type)]
#[kelp(transparent)] enum Wrapped { A } //~ ERROR unexpected #[kelp(transparent)] @ #[kelp(transparent)] enum Wrapped { A }

#[derive(kelp::FromRow)]
struct Row1 {
    #[kelp(flatten)]
    #[kelp(json)] //~ ERROR Cannot use `json` and `flatten` together on the same field @ #[kelp(json)]
    inner: String,
}

#[derive(kelp::FromRow)]
struct Row2 {
    #[kelp(try_from = "not a type")] //~ ERROR unexpected token @ "not a type"
    age: u8,
}

#[derive(kelp::FromRow)] //~ ERROR Cannot use both try from and json nullable @ kelp::FromRow
struct Row3 {
    #[kelp(try_from = "i64", json(nullable))]
    years: Option<u8>,
}
