//! Procedural macros of the kelp SQL toolkit.
//!
//! Each macro only moves tokens: the input is encoded into a compact byte form (spans stay
//! here, in a table the core refers to by index, index 0 being the call site), the C++ core
//! expands it, and the answer is rebuilt into tokens with the spans it names. The byte form
//! is described in `core/host/wire.h`.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[repr(C)]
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
}

const STATUS_TOKENS: u32 = 0;
const STATUS_PANIC: u32 = 1;

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_GROUP_END: u8 = 4;
const TAG_FLAG: u8 = 8;

/// The query macros' back end: parses the invocation and checks it against its data source.
#[proc_macro]
pub fn expand_query(input: TokenStream) -> TokenStream {
    call(0, input, None)
}

/// Derives `::kelp::encode::Encode` for transparent wrappers and enums.
#[proc_macro_derive(Encode, attributes(kelp))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    call(1, input, None)
}

/// Derives `::kelp::decode::Decode` for transparent wrappers and integer-backed enums.
#[proc_macro_derive(Decode, attributes(kelp))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    call(2, input, None)
}

/// Derives `::kelp::Type` together with `Encode` and `Decode`.
#[proc_macro_derive(Type, attributes(kelp))]
pub fn derive_type(input: TokenStream) -> TokenStream {
    call(3, input, None)
}

/// Derives `::kelp::FromRow` for structs, by column name or by position.
#[proc_macro_derive(FromRow, attributes(kelp))]
pub fn derive_from_row(input: TokenStream) -> TokenStream {
    call(4, input, None)
}

/// Embeds a directory of SQL migrations as a `::kelp::migrate::Migrator`.
#[proc_macro]
pub fn migrate(input: TokenStream) -> TokenStream {
    call(5, input, None)
}

/// Turns a function into a test run on the toolkit's test support.
#[proc_macro_attribute]
pub fn test(args: TokenStream, input: TokenStream) -> TokenStream {
    call(6, input, Some(args))
}

fn call(macro_id: u32, input: TokenStream, args: Option<TokenStream>) -> TokenStream {
    let mut spans = vec![Span::call_site()];
    let input_bytes = encode(input, &mut spans);
    let args_bytes = args.map(|a| encode(a, &mut spans));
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
    let answer = if out.data.is_null() {
        Vec::new()
    } else {
        // SAFETY: the core hands over `len` initialised bytes at `data`; they are copied before
        // being given back.
        let bytes = unsafe { std::slice::from_raw_parts(out.data, out.len) }.to_vec();
        unsafe { kelp_buffer_free(out) };
        bytes
    };
    match status {
        STATUS_TOKENS => decode(&answer, &spans),
        STATUS_PANIC => panic!("{}", String::from_utf8_lossy(&answer)),
        _ => panic!("kelp-macros: out of memory"),
    }
}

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

fn encode(stream: TokenStream, spans: &mut Vec<Span>) -> Vec<u8> {
    let mut out = Vec::new();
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
                let text = ident.to_string();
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
                put_text(&mut out, &literal.to_string());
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

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn byte(&mut self) -> u8 {
        let b = *self.bytes.get(self.pos).unwrap_or_else(|| malformed());
        self.pos += 1;
        b
    }
    fn varint(&mut self) -> u32 {
        let mut value: u64 = 0;
        let mut shift = 0;
        loop {
            let b = self.byte();
            value |= u64::from(b & 0x7F) << shift;
            if b & 0x80 == 0 {
                return u32::try_from(value).unwrap_or_else(|_| malformed());
            }
            shift += 7;
            if shift > 28 {
                malformed();
            }
        }
    }
    fn text(&mut self) -> &'a str {
        let len = self.varint() as usize;
        let end = self.pos.checked_add(len).filter(|&e| e <= self.bytes.len()).unwrap_or_else(|| malformed());
        let text = std::str::from_utf8(&self.bytes[self.pos..end]).unwrap_or_else(|_| malformed());
        self.pos = end;
        text
    }
}

fn malformed() -> ! {
    panic!("kelp-macros: internal error: malformed answer from the core")
}

fn decode(bytes: &[u8], spans: &[Span]) -> TokenStream {
    let span = |id: u32| spans.get(id as usize).copied().unwrap_or_else(Span::call_site);
    let mut reader = Reader { bytes, pos: 0 };
    // Open groups, innermost last: (delimiter, span, trees so far).
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = vec![(Delimiter::None, Span::call_site(), Vec::new())];
    while reader.pos < bytes.len() {
        let tag = reader.byte();
        let tree = match tag & !TAG_FLAG {
            TAG_IDENT => {
                let at = span(reader.varint());
                let name = reader.text();
                let ident = if tag & TAG_FLAG != 0 { Ident::new_raw(name, at) } else { Ident::new(name, at) };
                TokenTree::Ident(ident)
            }
            TAG_PUNCT => {
                let at = span(reader.varint());
                let spacing = if tag & TAG_FLAG != 0 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(reader.byte() as char, spacing);
                punct.set_span(at);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL => {
                let at = span(reader.varint());
                let text = reader.text();
                let mut literal: Literal = text
                    .parse()
                    .unwrap_or_else(|_| panic!("kelp-macros: internal error: invalid literal `{}`", text));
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
                let at = span(reader.varint());
                reader.varint();
                reader.varint();
                stack.push((delimiter, at, Vec::new()));
                continue;
            }
            TAG_GROUP_END => {
                if stack.len() < 2 {
                    malformed();
                }
                let (delimiter, at, trees) = stack.pop().unwrap();
                let mut group = Group::new(delimiter, trees.into_iter().collect());
                group.set_span(at);
                TokenTree::Group(group)
            }
            _ => malformed(),
        };
        stack.last_mut().unwrap().2.push(tree);
    }
    if stack.len() != 1 {
        malformed();
    }
    stack.pop().unwrap().2.into_iter().collect()
}
