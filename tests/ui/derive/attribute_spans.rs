// More attribute mistakes, each pointing at the tokens at fault: repeated keys, key grammar,
// field and variant attributes, and errors raised at the derive itself.

#[derive(kelp::Type)]
#[kelp(rename_all = "lowercase", rename_all = "UPPERCASE")] //~ ERROR duplicate attribute @ "UPPERCASE"
enum Shout {
    Loud,
}

#[derive(kelp::FromRow)]
#[kelp(rename_all = "snake")] //~ ERROR unexpected value for rename_all @ "snake"
struct Typo {
    user_id: i64,
}

#[derive(kelp::FromRow)]
struct Inner {
    a: i64,
}

#[derive(kelp::FromRow)]
struct JsonFlatten {
    #[kelp(json, flatten)] //~ ERROR Cannot use `json` and `flatten` together on the same field @ #[kelp(json, flatten)]
    inner: Inner,
}

#[derive(kelp::FromRow)]
struct FieldKey {
    #[kelp(rename)] //~ ERROR expected `=` @ )
    n: u8,
}

#[derive(kelp::FromRow)]
struct FieldValue {
    #[kelp(default, foo = "x")] //~ ERROR expected `,` @ =
    n: u8,
}

#[derive(kelp::FromRow)] //~ ERROR Unrecognized `json` attribute. Valid values are `json` or `json(nullable)` @ kelp::FromRow
struct UnknownJsonMode {
    #[kelp(json(optional))]
    n: Option<u8>,
}

#[derive(kelp::Type)]
#[repr(i32)]
enum Renamed {
    #[kelp(rename = "a")] A = 1, //~ ERROR unexpected #[kelp(rename = ..)] @ #[kelp(rename = "a")] A = 1
}

#[derive(kelp::Type)]
struct Wrapped(#[kelp(rename = "x")] i64); //~ ERROR unexpected #[kelp(rename = ..)] @ #[kelp(rename = "x")] i64

#[derive(kelp::FromRow)]
union Raw { a: u32 } //~ ERROR unions are not supported @ union Raw { a: u32 }
