//! Procedural macros of the kelp SQL toolkit.
//!
//! Each macro only moves tokens: the input is encoded into a compact byte form (spans stay
//! here, in a table the core refers to by index, index 0 being the call site), the C++ core
//! expands it, and the answer is rebuilt into tokens with the spans it names, read in place
//! from the core's buffer. The byte form is described in `core/host/wire.h`.
//!
//! Rebuilding is the costly side: the compiler serves every token operation through its
//! bridge. Runs of generated tokens (at the call site) are therefore handed over as source
//! text, one `TokenStream::from_str` a run, wherever that text lexes back to exactly the same
//! tokens; tokens that keep an input span are rebuilt one by one and spliced in.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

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

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_GROUP_END: u8 = 4;
const TAG_FLAG: u8 = 8;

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
        match self.bytes.get(self.pos) {
            Some(&b) => {
                self.pos += 1;
                b
            }
            None => malformed(),
        }
    }
    fn varint(&mut self) -> u32 {
        let b = self.byte();
        if b < 0x80 {
            return u32::from(b); // one byte: the common case
        }
        let mut value = u64::from(b & 0x7F);
        let mut shift = 7;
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
        let end = match self.pos.checked_add(len) {
            Some(end) if end <= self.bytes.len() => end,
            _ => malformed(),
        };
        let text = std::str::from_utf8(&self.bytes[self.pos..end]).unwrap_or_else(|_| malformed());
        self.pos = end;
        text
    }
}

fn malformed() -> ! {
    panic!("kelp-macros: internal error: malformed answer from the core")
}

/// One record of the answer, read in place.
#[derive(Clone, Copy)]
enum Record<'a> {
    Ident { span: u32, name: &'a str, raw: bool },
    Punct { span: u32, ch: u8, joint: bool },
    Literal { span: u32, text: &'a str },
    Group { span: u32, delimiter: Delimiter },
    GroupEnd,
}

fn read_records(bytes: &[u8]) -> Vec<Record<'_>> {
    let mut reader = Reader { bytes, pos: 0 };
    let mut records = Vec::with_capacity(bytes.len() / 4);
    let mut depth = 0usize;
    while reader.pos < bytes.len() {
        let tag = reader.byte();
        let flag = tag & TAG_FLAG != 0;
        records.push(match tag & !TAG_FLAG {
            TAG_IDENT => {
                let span = reader.varint();
                Record::Ident { span, name: reader.text(), raw: flag }
            }
            TAG_PUNCT => {
                let span = reader.varint();
                Record::Punct { span, ch: reader.byte(), joint: flag }
            }
            TAG_LITERAL => {
                let span = reader.varint();
                Record::Literal { span, text: reader.text() }
            }
            TAG_GROUP if !flag => {
                let delimiter = match reader.byte() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => malformed(),
                };
                let span = reader.varint();
                reader.varint(); // open and close spans: the host takes one span for a group
                reader.varint();
                depth += 1;
                Record::Group { span, delimiter }
            }
            TAG_GROUP_END if !flag => {
                depth = depth.checked_sub(1).unwrap_or_else(|| malformed());
                Record::GroupEnd
            }
            _ => malformed(),
        });
    }
    if depth != 0 {
        malformed();
    }
    records
}

/// Whether the source text of a call-site identifier surely lexes back to that identifier.
fn plain_ident(name: &str) -> bool {
    let mut bytes = name.bytes();
    matches!(bytes.next(), Some(b'a'..=b'z' | b'A'..=b'Z' | b'_'))
        && bytes.all(|b| b.is_ascii_alphanumeric() || b == b'_')
}

/// The same for a literal: a plain string literal, or a decimal number with a type suffix.
fn plain_literal(text: &str) -> bool {
    let bytes = text.as_bytes();
    match bytes.first() {
        Some(b'"') => plain_string(bytes),
        Some(b'0'..=b'9') => plain_number(bytes),
        _ => false,
    }
}

fn plain_string(bytes: &[u8]) -> bool {
    let mut i = 1;
    while i < bytes.len() {
        match bytes[i] {
            b'\\' => {
                if !matches!(bytes.get(i + 1), Some(b'n' | b'r' | b't' | b'\\' | b'0' | b'\'' | b'"')) {
                    return false;
                }
                i += 2;
            }
            b'\r' => return false,
            b'"' => return i + 1 == bytes.len(),
            _ => i += 1,
        }
    }
    false
}

fn plain_number(bytes: &[u8]) -> bool {
    let digits = |from: usize| from + bytes[from..].iter().take_while(|b| b.is_ascii_digit()).count();
    let mut end = digits(0);
    if bytes.get(end) == Some(&b'.') && bytes.get(end + 1).map_or(false, u8::is_ascii_digit) {
        end = digits(end + 1);
    }
    matches!(
        &bytes[end..],
        b"" | b"i8" | b"i16" | b"i32" | b"i64" | b"i128" | b"isize" | b"u8" | b"u16" | b"u32" | b"u64" | b"u128"
            | b"usize" | b"f32" | b"f64"
    )
}

/// Marks the records that may go into a source-text run: call-site tokens whose text lexes back
/// to the same token with the same spacing, and groups (not invisible ones) made only of such.
/// A joint punctuation mark qualifies only when the next record is a punctuation mark that
/// qualifies (as in `::`), or for `'`, an identifier (a lifetime); `//` and `/*` never do.
fn text_safe(records: &[Record]) -> Vec<bool> {
    let mut safe = vec![false; records.len()];
    let mut groups: Vec<bool> = Vec::new(); // for each enclosing group, innermost last: all safe so far
    for i in (0..records.len()).rev() {
        let ok = match records[i] {
            Record::Ident { span, name, raw } => span == 0 && !raw && plain_ident(name),
            Record::Literal { span, text } => span == 0 && plain_literal(text),
            Record::Punct { span, ch, joint } => {
                span == 0
                    && b"=<>!~+-*/%^&|@.,;:#$?'".contains(&ch)
                    && match (joint, records.get(i + 1)) {
                        (false, _) => ch != b'\'',
                        (true, Some(Record::Punct { ch: next, .. })) => {
                            safe[i + 1] && ch != b'\'' && !(ch == b'/' && matches!(next, b'/' | b'*'))
                        }
                        (true, Some(Record::Ident { .. })) => safe[i + 1] && ch == b'\'',
                        _ => false,
                    }
            }
            Record::GroupEnd => {
                groups.push(true);
                continue;
            }
            Record::Group { span, delimiter } => {
                let contents = groups.pop().unwrap_or_else(|| malformed());
                contents && span == 0 && delimiter != Delimiter::None
            }
        };
        safe[i] = ok;
        if !ok {
            if let Some(all) = groups.last_mut() {
                *all = false;
            }
        }
    }
    safe
}

/// A run of call-site records, as source text.
#[derive(Default)]
struct TextRun {
    text: String,
    /// Index of the run's first record.
    start: usize,
    /// The last token written is a joint punctuation mark: the next one is glued to it.
    glue: bool,
}

impl TextRun {
    /// Appends record `i` (a whole group for a group); returns the index after it.
    fn push(&mut self, records: &[Record], mut i: usize) -> usize {
        if self.text.is_empty() {
            self.start = i;
        }
        let mut closers = String::new(); // closing delimiters of the open groups, innermost last
        loop {
            if !self.glue {
                self.text.push(' ');
            }
            self.glue = false;
            match records[i] {
                Record::Ident { name, .. } => self.text.push_str(name),
                Record::Literal { text, .. } => self.text.push_str(text),
                Record::Punct { ch, joint, .. } => {
                    self.text.push(ch as char);
                    self.glue = joint;
                }
                Record::Group { delimiter, .. } => {
                    let (open, close) = match delimiter {
                        Delimiter::Parenthesis => ('(', ')'),
                        Delimiter::Brace => ('{', '}'),
                        _ => ('[', ']'),
                    };
                    self.text.push(open);
                    closers.push(close);
                }
                Record::GroupEnd => {
                    self.text.push(closers.pop().unwrap_or_else(|| malformed()));
                }
            }
            i += 1;
            if closers.is_empty() {
                return i;
            }
        }
    }
}

/// A group being rebuilt: its finished parts, and the trees or the text run that come next.
struct Level {
    delimiter: Delimiter,
    span: Span,
    parts: Vec<TokenStream>,
    trees: Vec<TokenTree>,
    run: TextRun,
}

impl Level {
    fn new(delimiter: Delimiter, span: Span) -> Level {
        Level { delimiter, span, parts: Vec::new(), trees: Vec::new(), run: TextRun::default() }
    }

    fn flush_trees(&mut self) {
        if !self.trees.is_empty() {
            self.parts.push(self.trees.drain(..).collect());
        }
    }

    /// Lexes the text run; records `start..end` are that run.
    fn flush_run(&mut self, records: &[Record], spans: &[Span], end: usize) {
        if self.run.text.is_empty() {
            return;
        }
        let stream = TokenStream::from_str(&self.run.text)
            // Never expected: the run is rebuilt token by token, as if it had not been text.
            .unwrap_or_else(|_| build(&records[self.run.start..end], spans, false));
        self.parts.push(stream);
        self.run.text.clear();
        self.run.glue = false;
    }

    fn push_tree(&mut self, records: &[Record], spans: &[Span], at: usize, tree: TokenTree) {
        self.flush_run(records, spans, at);
        self.trees.push(tree);
    }

    fn finish(mut self, records: &[Record], spans: &[Span], end: usize) -> TokenStream {
        self.flush_run(records, spans, end);
        self.flush_trees();
        if self.parts.len() == 1 {
            self.parts.pop().unwrap()
        } else {
            self.parts.into_iter().collect()
        }
    }
}

fn decode(bytes: &[u8], spans: &[Span]) -> TokenStream {
    build(&read_records(bytes), spans, true)
}

/// Rebuilds a balanced run of records; with `text`, call-site runs go through source text.
fn build(records: &[Record], spans: &[Span], text: bool) -> TokenStream {
    let span = |id: u32| spans.get(id as usize).copied().unwrap_or_else(Span::call_site);
    let safe = if text { text_safe(records) } else { Vec::new() };
    let mut stack = vec![Level::new(Delimiter::None, Span::call_site())];
    let mut i = 0;
    while i < records.len() {
        let level = stack.last_mut().unwrap();
        if text && safe[i] {
            level.flush_trees();
            i = level.run.push(records, i);
            continue;
        }
        let tree = match records[i] {
            Record::Ident { span: at, name, raw } => {
                let at = span(at);
                TokenTree::Ident(if raw { Ident::new_raw(name, at) } else { Ident::new(name, at) })
            }
            Record::Punct { span: at, ch, joint } => {
                let mut punct = Punct::new(ch as char, if joint { Spacing::Joint } else { Spacing::Alone });
                punct.set_span(span(at));
                TokenTree::Punct(punct)
            }
            Record::Literal { span: at, text: source } => {
                let mut literal = Literal::from_str(source)
                    .unwrap_or_else(|_| panic!("kelp-macros: internal error: invalid literal `{}`", source));
                literal.set_span(span(at));
                TokenTree::Literal(literal)
            }
            Record::Group { span: at, delimiter } => {
                level.flush_run(records, spans, i);
                stack.push(Level::new(delimiter, span(at)));
                i += 1;
                continue;
            }
            Record::GroupEnd => {
                let done = stack.pop().unwrap();
                let (delimiter, at) = (done.delimiter, done.span);
                let mut group = Group::new(delimiter, done.finish(records, spans, i));
                group.set_span(at);
                TokenTree::Group(group)
            }
        };
        let level = stack.last_mut().unwrap();
        level.push_tree(records, spans, i, tree);
        i += 1;
    }
    if stack.len() != 1 {
        malformed();
    }
    stack.pop().unwrap().finish(records, spans, records.len())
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
