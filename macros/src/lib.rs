//! Procedural macros of the kelp SQL toolkit.
//!
//! Each macro only moves tokens: the input is encoded into a compact byte form (spans stay
//! here, in a table the core refers to by index, index 0 being the call site), the C++ core
//! expands it, and the answer is rebuilt into tokens with the spans it names, read in place
//! from the core's buffer (`bridge.rs`). The byte form is described in `core/host/wire.h`.

extern crate proc_macro;

mod bridge;

use bridge::{decode, encode};
use proc_macro::{Span, TokenStream};

/// The ids `kelp_expand` takes, in declaration order: `MacroId` in `core/entry/entry.h`.
mod macro_id {
    pub const EXPAND_QUERY: u32 = 0;
    pub const ENCODE: u32 = 1;
    pub const DECODE: u32 = 2;
    pub const TYPE: u32 = 3;
    pub const FROM_ROW: u32 = 4;
    pub const MIGRATE: u32 = 5;
    pub const TEST: u32 = 6;
}

#[repr(C)]
#[derive(Clone, Copy)]
struct KelpBuffer {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn kelp_expand(
        macro_id: u32,
        input: *const u8,
        input_len: usize,
        args: *const u8,
        args_len: usize,
        out: *mut KelpBuffer,
    ) -> u32;
    fn kelp_buffer_free(buffer: KelpBuffer);
    #[cfg(test)]
    fn kelp_macro_id(name: *const u8, len: usize) -> u32;
}

const STATUS_TOKENS: u32 = 0;
const STATUS_PANIC: u32 = 1;

/// The query macros' back end: parses the invocation and checks it against its data source.
#[proc_macro]
pub fn expand_query(input: TokenStream) -> TokenStream {
    call(macro_id::EXPAND_QUERY, input, None)
}

/// Derives `::kelp::encode::Encode` for transparent wrappers and enums.
#[proc_macro_derive(Encode, attributes(kelp))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    call(macro_id::ENCODE, input, None)
}

/// Derives `::kelp::decode::Decode` for transparent wrappers and integer-backed enums.
#[proc_macro_derive(Decode, attributes(kelp))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    call(macro_id::DECODE, input, None)
}

/// Derives `::kelp::Type` together with `Encode` and `Decode`.
#[proc_macro_derive(Type, attributes(kelp))]
pub fn derive_type(input: TokenStream) -> TokenStream {
    call(macro_id::TYPE, input, None)
}

/// Derives `::kelp::FromRow` for structs, by column name or by position.
#[proc_macro_derive(FromRow, attributes(kelp))]
pub fn derive_from_row(input: TokenStream) -> TokenStream {
    call(macro_id::FROM_ROW, input, None)
}

/// Embeds a directory of SQL migrations as a `::kelp::migrate::Migrator`.
#[proc_macro]
pub fn migrate(input: TokenStream) -> TokenStream {
    call(macro_id::MIGRATE, input, None)
}

/// Turns a function into a test run on the toolkit's test support.
#[proc_macro_attribute]
pub fn test(args: TokenStream, input: TokenStream) -> TokenStream {
    call(macro_id::TEST, input, Some(args))
}

fn call(macro_id: u32, input: TokenStream, args: Option<TokenStream>) -> TokenStream {
    let mut spans = Vec::with_capacity(256);
    spans.push(Span::call_site());
    let input_bytes = encode(input, &mut spans);
    let args_bytes = match args {
        // a match rather than `map` with a closure: one generic instantiation less to compile
        Some(a) => Some(encode(a, &mut spans)),
        None => None,
    };
    let mut out = KelpBuffer { data: std::ptr::null_mut(), len: 0 };
    let (args_ptr, args_len) = match &args_bytes {
        Some(b) => (b.as_ptr(), b.len()),
        None => (std::ptr::null(), 0),
    };
    // SAFETY: the pointers and lengths describe live buffers; the core never keeps them, and
    // `out` is a valid place for the answer.
    let status = unsafe {
        kelp_expand(macro_id, input_bytes.as_ptr(), input_bytes.len(), args_ptr, args_len, &mut out)
    };
    let answer = Answer(out);
    match status {
        STATUS_TOKENS => decode(answer.bytes(), &spans),
        STATUS_PANIC => panic!("{}", String::from_utf8_lossy(answer.bytes())),
        _ => panic!("kelp-macros: out of memory"),
    }
}

/// The core's answer buffer, given back to the core when dropped.
struct Answer(KelpBuffer);

impl Answer {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            &[]
        } else {
            // SAFETY: the core hands over `len` initialised bytes at `data`, which stay valid
            // until they are given back in `drop`.
            unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
        }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        if !self.0.data.is_null() {
            // SAFETY: the buffer came from `kelp_expand` and is given back once.
            unsafe { kelp_buffer_free(self.0) };
        }
    }
}

#[cfg(test)]
mod tests {
    use super::{kelp_macro_id, macro_id};

    #[test]
    fn macro_ids_match_the_core() {
        let declared = [
            ("expand_query", macro_id::EXPAND_QUERY),
            ("Encode", macro_id::ENCODE),
            ("Decode", macro_id::DECODE),
            ("Type", macro_id::TYPE),
            ("FromRow", macro_id::FROM_ROW),
            ("migrate", macro_id::MIGRATE),
            ("test", macro_id::TEST),
        ];
        for (name, id) in declared {
            // SAFETY: a valid UTF-8 name of `len` bytes.
            assert_eq!(unsafe { kelp_macro_id(name.as_ptr(), name.len()) }, id, "id of `{}`", name);
        }
        assert_eq!(unsafe { kelp_macro_id("Nope".as_ptr(), 4) }, u32::MAX);
    }
}
