//! Runs parts of the token bridge of kelp-macros inside rustc, where `proc_macro` works.

extern crate proc_macro;

#[path = "../../../../macros/src/bridge.rs"]
#[allow(dead_code)]
mod bridge;

use proc_macro::{Literal, TokenStream, TokenTree};
use std::str::FromStr;

/// For every literal given, the bridge's literal from its source text must equal the one the
/// compiler lexes from that text in every field (kind, symbol, suffix, span), or the expansion
/// is a compile error naming it. Expands to `pub const MADE: usize = N;`, N being how many of them
/// the bridge made without lexing.
#[proc_macro]
pub fn same_literals(input: TokenStream) -> TokenStream {
    let mut made = 0;
    for tree in input {
        let TokenTree::Literal(given) = tree else { continue };
        let text = given.to_string();
        let ours = format!("{:?}", bridge::literal(&text));
        let lexed = format!("{:?}", Literal::from_str(&text).unwrap());
        if ours != lexed {
            let message = format!("`{}`: bridge made {} instead of {}", text, ours, lexed);
            return format!("::core::compile_error!({:?});", message).parse().unwrap();
        }
        made += usize::from(bridge::made_literal(&text).is_some());
    }
    format!("pub const MADE: usize = {};", made).parse().unwrap()
}
