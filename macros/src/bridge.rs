//! The token bridge: input streams to the wire form of `core/host/wire.h`, and answers back to
//! streams. The package is usually built unoptimised (Cargo's default for proc macros in a dev
//! build), so the loops that run once per token or byte are kept to plain steps.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;
use std::str::FromStr;

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_GROUP_END: u8 = 4;
const TAG_FLAG: u8 = 8;

fn put_varint(out: &mut Vec<u8>, mut v: u32) {
    while v >= 0x80 {
        out.push((v as u8 & 0x7F) | 0x80);
        v >>= 7;
    }
    out.push(v as u8);
}

fn put_text(out: &mut Vec<u8>, text: &str) {
    put_varint(out, text.len() as u32);
    out.extend_from_slice(text.as_bytes());
}

fn span_id(spans: &mut Vec<Span>, span: Span) -> u32 {
    spans.push(span);
    (spans.len() - 1) as u32
}

pub fn encode(stream: TokenStream, spans: &mut Vec<Span>) -> Vec<u8> {
    let mut out = Vec::new();
    let mut text = String::new(); // one buffer for every identifier's and literal's text
    let mut stack = vec![stream.into_iter()];
    while let Some(top) = stack.last_mut() {
        let tree = match top.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    out.push(TAG_GROUP_END);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Ident(ident) => {
                text.clear();
                let _ = write!(text, "{}", ident);
                let (tag, name) = match text.strip_prefix("r#") {
                    Some(name) => (TAG_IDENT | TAG_FLAG, name),
                    None => (TAG_IDENT, text.as_str()),
                };
                out.push(tag);
                put_varint(&mut out, span_id(spans, ident.span()));
                put_text(&mut out, name);
            }
            TokenTree::Punct(punct) => {
                let joint = punct.spacing() == Spacing::Joint;
                out.push(TAG_PUNCT | if joint { TAG_FLAG } else { 0 });
                put_varint(&mut out, span_id(spans, punct.span()));
                out.push(punct.as_char() as u8);
            }
            TokenTree::Literal(literal) => {
                out.push(TAG_LITERAL);
                put_varint(&mut out, span_id(spans, literal.span()));
                text.clear();
                let _ = write!(text, "{}", literal);
                put_text(&mut out, &text);
            }
            TokenTree::Group(group) => {
                out.push(TAG_GROUP);
                out.push(match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                put_varint(&mut out, span_id(spans, group.span()));
                put_varint(&mut out, span_id(spans, group.span_open()));
                put_varint(&mut out, span_id(spans, group.span_close()));
                stack.push(group.stream().into_iter());
            }
        }
    }
    out
}

/// Reads the answer. Unoptimised, every function call stays a call: these are inlined by hand
/// (`inline(always)` holds even then), and bytes are read by built-in indexing.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    #[inline(always)]
    fn byte(&mut self) -> u8 {
        if self.pos >= self.bytes.len() {
            malformed();
        }
        let b = self.bytes[self.pos];
        self.pos += 1;
        b
    }
    #[inline(always)]
    fn varint(&mut self) -> u32 {
        let b = self.byte();
        if b < 0x80 {
            return b as u32; // one byte: the common case
        }
        self.long_varint(b)
    }
    fn long_varint(&mut self, first: u8) -> u32 {
        let mut value = (first & 0x7F) as u64;
        let mut shift = 7;
        loop {
            let b = self.byte();
            value |= ((b & 0x7F) as u64) << shift;
            if b & 0x80 == 0 {
                if value > u32::MAX as u64 {
                    malformed();
                }
                return value as u32;
            }
            shift += 7;
            if shift > 28 {
                malformed();
            }
        }
    }
    #[inline(always)]
    fn text(&mut self) -> &'a str {
        let len = self.varint() as usize;
        if len > self.bytes.len() - self.pos {
            malformed();
        }
        let end = self.pos + len;
        let text = match std::str::from_utf8(&self.bytes[self.pos..end]) {
            Ok(text) => text,
            Err(_) => malformed(),
        };
        self.pos = end;
        text
    }
}

fn malformed() -> ! {
    panic!("kelp-macros: internal error: malformed answer from the core")
}

/// The literal whose source form is `text`.
pub fn literal(text: &str) -> Literal {
    match made_literal(text) {
        Some(literal) => literal,
        None => match Literal::from_str(text) {
            Ok(literal) => literal,
            Err(_) => panic!("kelp-macros: internal error: invalid literal `{}`", text),
        },
    }
}

/// Literals in the forms that `Literal`'s own constructors write exactly as `text` (a string of
/// printable ASCII without escapes, a decimal integer with or without a suffix), made without
/// asking the compiler to lex them: column names, variant values and checksum bytes are most
/// of the literals generated code holds, and a lex is a round trip into the compiler. Plain
/// loops and comparisons: this package is usually built unoptimised.
pub fn made_literal(text: &str) -> Option<Literal> {
    let bytes = text.as_bytes();
    let len = bytes.len();
    if len >= 2 && bytes[0] == b'"' && bytes[len - 1] == b'"' {
        let mut i = 1;
        while i < len - 1 {
            let b = bytes[i];
            if b < b' ' || b > b'~' || b == b'"' || b == b'\\' {
                return None;
            }
            i += 1;
        }
        return Some(Literal::string(&text[1..len - 1]));
    }
    // A decimal integer below 2^64 without leading zeros, then its suffix.
    let mut digits = 0;
    let mut n: u64 = 0;
    while digits < len && bytes[digits].is_ascii_digit() {
        let digit = (bytes[digits] - b'0') as u64;
        n = match n.checked_mul(10) {
            Some(tens) => match tens.checked_add(digit) {
                Some(value) => value,
                None => return None,
            },
            None => return None,
        };
        digits += 1;
    }
    if digits == 0 || (digits > 1 && bytes[0] == b'0') {
        return None;
    }
    Some(match &text[digits..] {
        "" => Literal::u64_unsuffixed(n),
        "u8" if n <= u8::MAX as u64 => Literal::u8_suffixed(n as u8),
        "u16" if n <= u16::MAX as u64 => Literal::u16_suffixed(n as u16),
        "u32" if n <= u32::MAX as u64 => Literal::u32_suffixed(n as u32),
        "u64" => Literal::u64_suffixed(n),
        "usize" if n <= usize::MAX as u64 => Literal::usize_suffixed(n as usize),
        "i8" if n <= i8::MAX as u64 => Literal::i8_suffixed(n as i8),
        "i16" if n <= i16::MAX as u64 => Literal::i16_suffixed(n as i16),
        "i32" if n <= i32::MAX as u64 => Literal::i32_suffixed(n as i32),
        "i64" if n <= i64::MAX as u64 => Literal::i64_suffixed(n as i64),
        "isize" if n <= isize::MAX as u64 => Literal::isize_suffixed(n as isize),
        _ => return None,
    })
}

/// Rebuilds the answer `bytes`, read in place; span ids index `spans` (0 = call site).
pub fn decode(bytes: &[u8], spans: &[Span]) -> TokenStream {
    let call_site = Span::call_site();
    let mut reader = Reader { bytes, pos: 0 };
    // The trees of every open level in one vector, so that a group costs no allocation of its
    // own; an open group is (delimiter, span, where its trees start), innermost last.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(bytes.len() / 3);
    let mut open: Vec<(Delimiter, Span, usize)> = Vec::new();
    while reader.pos < bytes.len() {
        let tag = reader.byte();
        let flag = tag & TAG_FLAG != 0;
        let tree = match tag & !TAG_FLAG {
            TAG_IDENT => {
                let id = reader.varint() as usize;
                let at = if id < spans.len() { spans[id] } else { call_site };
                let name = reader.text();
                TokenTree::Ident(if flag { Ident::new_raw(name, at) } else { Ident::new(name, at) })
            }
            TAG_PUNCT => {
                let id = reader.varint() as usize;
                let at = if id < spans.len() { spans[id] } else { call_site };
                let mut punct = Punct::new(reader.byte() as char, if flag { Spacing::Joint } else { Spacing::Alone });
                punct.set_span(at);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL => {
                let id = reader.varint() as usize;
                let at = if id < spans.len() { spans[id] } else { call_site };
                let mut literal = literal(reader.text());
                literal.set_span(at);
                TokenTree::Literal(literal)
            }
            TAG_GROUP => {
                let delimiter = match reader.byte() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => malformed(),
                };
                let id = reader.varint() as usize;
                let at = if id < spans.len() { spans[id] } else { call_site };
                reader.varint(); // open and close spans: the host takes one span for a group
                reader.varint();
                open.push((delimiter, at, trees.len()));
                continue;
            }
            TAG_GROUP_END => {
                let (delimiter, at, start) = match open.pop() {
                    Some(group) => group,
                    None => malformed(),
                };
                let mut group = Group::new(delimiter, trees.drain(start..).collect());
                group.set_span(at);
                TokenTree::Group(group)
            }
            _ => malformed(),
        };
        trees.push(tree);
    }
    if !open.is_empty() {
        malformed();
    }
    trees.drain(0..).collect()
}
