//! Which Rust values a checked query takes for a parameter: the query macros bind each argument
//! with `bind_as::<P>`, where `P` is the Rust type the parameter's PostgreSQL type maps to, so
//! that an argument of another type is the compiler's error at that argument.

use crate::json::JsonValue;
use crate::types::Json;

/// A value that a checked query binds to a parameter of the Rust type `P`: `P` itself or a
/// borrowed form of it (`&str` for `String`, `&[T]` for `Vec<T>`), a reference to one, and an
/// `Option` of these for NULL. Each form is an impl of its own (no impl for every `&A` of an
/// `A` that qualifies), so that rustc's error names the argument itself.
pub trait ArgumentFor<P> {}

macro_rules! argument_for {
    ($($param:ty: $($arg:ty),+;)*) => {$($(
        impl ArgumentFor<$param> for $arg {}
        impl ArgumentFor<$param> for &$arg {}
        impl ArgumentFor<$param> for Option<$arg> {}
        impl ArgumentFor<$param> for Option<&$arg> {}
        impl ArgumentFor<$param> for &Option<$arg> {}
    )+)*};
}

argument_for! {
    bool: bool;
    i16: i16;
    i32: i32;
    i64: i64;
    f32: f32;
    f64: f64;
    String: String, &str;
    Vec<u8>: Vec<u8>, &[u8];
    Vec<bool>: Vec<bool>, &[bool];
    Vec<i16>: Vec<i16>, &[i16];
    Vec<i32>: Vec<i32>, &[i32];
    Vec<i64>: Vec<i64>, &[i64];
    Vec<f32>: Vec<f32>, &[f32];
    Vec<f64>: Vec<f64>, &[f64];
    Vec<String>: Vec<String>, &[String], Vec<&str>, &[&str];
    Vec<Vec<u8>>: Vec<Vec<u8>>, &[Vec<u8>];
}

// JSON takes a `Json` of any value the runtime writes as JSON.
impl<T> ArgumentFor<Json<JsonValue>> for Json<T> {}
impl<T> ArgumentFor<Json<JsonValue>> for &Json<T> {}
impl<T> ArgumentFor<Json<JsonValue>> for Option<Json<T>> {}
impl<T> ArgumentFor<Json<JsonValue>> for Option<&Json<T>> {}
impl<T> ArgumentFor<Json<JsonValue>> for &Option<Json<T>> {}
impl<T> ArgumentFor<Vec<Json<JsonValue>>> for Vec<Json<T>> {}
impl<T> ArgumentFor<Vec<Json<JsonValue>>> for &Vec<Json<T>> {}
impl<T> ArgumentFor<Vec<Json<JsonValue>>> for &[Json<T>] {}
