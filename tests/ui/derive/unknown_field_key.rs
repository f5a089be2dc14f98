// A key on a field or variant that no derive reads is accepted and ignored, with a warning at
// the key (rustc's own, through a deprecated constant); `#[allow(deprecated)]` on the item
// silences it. A tuple struct's FromRow reads no attributes, so it says nothing.
//@ check-pass
#![allow(dead_code)]

#[derive(kelp::FromRow)]
struct User {
    #[kelp(defualt)] //~ WARN unknown field key `defualt` is ignored; did you mean `default`? @ defualt
    name: String,
    #[kelp(rename = "e", skp)] //~ WARN unknown field key `skp` is ignored; did you mean `skip`? @ skp
    email: String,
    #[kelp(transparent)] //~ WARN `transparent` is a key of the struct or enum, not of its fields @ transparent
    age: i64,
}

// A string-backed enum's variants are warned about by Type (and Encode); Decode, which reads no
// key of a variant, adds no second warning.
#[derive(kelp::Type, kelp::Decode)]
#[kelp(rename_all = "snake_case")]
enum Plan {
    #[kelp(renmae)] //~ WARN unknown variant key `renmae` is ignored; did you mean `rename`? @ renmae
    Free,
    Pro,
}

#[derive(kelp::FromRow)]
#[allow(deprecated)]
struct Quiet {
    #[kelp(defualt)]
    name: String,
}

#[derive(kelp::FromRow)]
struct Pair(#[kelp(defualt)] i64, String);

fn main() {}
