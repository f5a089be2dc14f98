//! The floor of a derive's cost inside rustc: `FromRow` and `Type` derives that only read the
//! item's name and hand back the expansion printed beforehand for it, as text, through one
//! `TokenStream::from_str`. bench/derive_rustc/run.py writes `expansions.txt` beside this file:
//! records `name NUL expansion NUL`.

extern crate proc_macro;

use proc_macro::{TokenStream, TokenTree};
use std::collections::HashMap;
use std::sync::OnceLock;

static EXPANSIONS: &str = include_str!("expansions.txt");

fn table() -> &'static HashMap<&'static str, &'static str> {
    static TABLE: OnceLock<HashMap<&'static str, &'static str>> = OnceLock::new();
    TABLE.get_or_init(|| {
        let mut parts = EXPANSIONS.split('\0');
        let mut map = HashMap::new();
        while let (Some(name), Some(text)) = (parts.next(), parts.next()) {
            map.insert(name, text);
        }
        map
    })
}

fn replay(input: TokenStream) -> TokenStream {
    let mut after_keyword = false;
    for tree in input {
        if let TokenTree::Ident(ident) = tree {
            let text = ident.to_string();
            if after_keyword {
                let expansion = table().get(text.as_str()).unwrap_or_else(|| panic!("no expansion for `{}`", text));
                return expansion.parse().expect("expansion lexes");
            }
            after_keyword = matches!(text.as_str(), "struct" | "enum" | "union");
        }
    }
    panic!("no item name in the input")
}

#[proc_macro_derive(FromRow, attributes(kelp))]
pub fn derive_from_row(input: TokenStream) -> TokenStream {
    replay(input)
}

#[proc_macro_derive(Type, attributes(kelp))]
pub fn derive_type(input: TokenStream) -> TokenStream {
    replay(input)
}
