"""Rust tokens for the IDE test: a lexer of source text into token trees (as a procedural macro
sees them), the flat tree form the proc-macro server speaks, and tokens back to text.

A token is a tuple whose first element names its kind:
  ("ident", text, raw, span)
  ("punct", char, joint, span)
  ("lit", kind, symbol, suffix, span)       kind: one of LIT_KINDS, or ("raw_str", hashes) etc.
  ("group", delimiter, children, open_span, close_span)   delimiter: "(", "{", "[" or ""
A span is whatever the caller's span table says: here the byte range (begin, end) of the token
in the lexed text, or a span id after encoding.
"""
from collections import deque

PUNCT = set("!#$%&*+,-./:;<=>?@^|~")
OPEN = {"(": ")", "[": "]", "{": "}"}
CLOSE = {v: k for k, v in OPEN.items()}

# Literal kinds of the flat form: the low byte of `kind`; raw kinds carry their `#` count in the
# high byte.
KIND_CODE = {"err": 0, "byte": 1, "char": 2, "int": 3, "float": 4, "str": 5, "raw_str": 6,
             "byte_str": 7, "raw_byte_str": 8, "c_str": 9, "raw_c_str": 10}
CODE_KIND = {v: k for k, v in KIND_CODE.items()}
DELIM_CODE = {"": 0, "(": 1, "{": 2, "[": 3}
CODE_DELIM = {v: k for k, v in DELIM_CODE.items()}
NO_SUFFIX = 0xFFFFFFFF


class LexError(Exception):
    pass


def _ident_start(c):
    return c == "_" or c.isidentifier()  # Python's identifiers are XID text too


def _ident_continue(c):
    return ("a" + c).isidentifier()


class _Lexer:
    def __init__(self, text):
        self.s = text
        self.i = 0

    def ident_end(self, i):
        while i < len(self.s) and _ident_continue(self.s[i]):
            i += 1
        return i

    def quoted_end(self, i, quote):
        """The index after the closing `quote` of a quoted literal whose body starts at i."""
        s = self.s
        while i < len(s):
            if s[i] == "\\":
                i += 2
                continue
            if s[i] == quote:
                return i + 1
            i += 1
        raise LexError("unterminated literal")

    def raw_end(self, i):
        """At `#...#"`: the hash count and the index after the closing `"#...#`."""
        s = self.s
        hashes = 0
        while i < len(s) and s[i] == "#":
            hashes += 1
            i += 1
        if i >= len(s) or s[i] != '"':
            raise LexError("malformed raw string")
        close = '"' + "#" * hashes
        end = s.find(close, i + 1)
        if end < 0:
            raise LexError("unterminated raw string")
        return hashes, i + 1, end, end + len(close)

    def suffix(self, i):
        if i < len(self.s) and _ident_start(self.s[i]):
            end = self.ident_end(i + 1)
            return self.s[i:end], end
        return None, i

    def number(self, i):
        s = self.s
        start = i
        kind = "int"
        if s.startswith(("0x", "0o", "0b"), i):
            i += 2
            digits = "0123456789abcdefABCDEF_" if s[i - 1] == "x" else "0123456789_"
            while i < len(s) and s[i] in digits:
                i += 1
        else:
            while i < len(s) and (s[i].isdigit() or s[i] == "_"):
                i += 1
            after_dot = s[i + 1] if i + 1 < len(s) else ""
            if s.startswith(".", i) and after_dot != "." and not (after_dot and _ident_start(after_dot)):
                kind = "float"
                i += 1
                while i < len(s) and (s[i].isdigit() or s[i] == "_"):
                    i += 1
            if i < len(s) and s[i] in "eE":
                j = i + 1
                if j < len(s) and s[j] in "+-":
                    j += 1
                if j < len(s) and (s[j].isdigit() or s[j] == "_"):
                    kind = "float"
                    i = j
                    while i < len(s) and (s[i].isdigit() or s[i] == "_"):
                        i += 1
        symbol = s[start:i]
        suffix, end = self.suffix(i)
        return ("lit", kind, symbol, suffix, (start, end)), end

    def doc(self, text, inner, span):
        hashes = 0
        while '"' + "#" * hashes in text:
            hashes += 1
        out = [("punct", "#", inner, span)]
        if inner:
            out.append(("punct", "!", False, span))
        out.append(("group", "[", [("ident", "doc", False, span), ("punct", "=", False, span),
                                   ("lit", ("raw_str", hashes), text, None, span)], span, span))
        return out

    def run(self):
        s = self.s
        stack = [("", [], None)]
        i = 0
        if s.startswith("#!") and not s.startswith("#!["):
            i = s.find("\n") if "\n" in s else len(s)
        while True:
            while i < len(s) and s[i].isspace():
                i += 1
            if i >= len(s):
                break
            c = s[i]
            out = stack[-1][1]
            if s.startswith("//", i):
                end = s.find("\n", i)
                end = len(s) if end < 0 else end
                body = s[i:end].rstrip("\r")
                if body.startswith("//!") or body.startswith("///") and not body.startswith("////"):
                    out.extend(self.doc(body[3:], body[2] == "!", (i, end)))
                i = end
                continue
            if s.startswith("/*", i):
                depth, j = 1, i + 2
                while depth and j < len(s):
                    if s.startswith("/*", j):
                        depth, j = depth + 1, j + 2
                    elif s.startswith("*/", j):
                        depth, j = depth - 1, j + 2
                    else:
                        j += 1
                if depth:
                    raise LexError("unterminated block comment")
                body = s[i:j]
                if body.startswith("/*!") or body.startswith("/**") and not body.startswith("/***") and body != "/**/":
                    out.extend(self.doc(body[3:-2], body[2] == "!", (i, j)))
                i = j
                continue
            if c in OPEN:
                stack.append((c, [], i))
                i += 1
                continue
            if c in CLOSE:
                delim, children, at = stack.pop() if len(stack) > 1 else (None, None, None)
                if delim != CLOSE[c]:
                    raise LexError("mismatched delimiter at byte %d" % i)
                stack[-1][1].append(("group", delim, children, (at, at + 1), (i, i + 1)))
                i += 1
                continue
            # literals with a prefix, raw identifiers
            m = None
            for prefix in ("br", "cr", "r"):
                if s.startswith(prefix, i) and i + len(prefix) < len(s) and s[i + len(prefix)] in '#"':
                    if prefix == "r" and s.startswith("r#", i) and i + 2 < len(s) and _ident_start(s[i + 2]):
                        end = self.ident_end(i + 3)
                        out.append(("ident", s[i + 2:end], True, (i, end)))
                        m = end
                        break
                    hashes, body, body_end, end = self.raw_end(i + len(prefix))
                    suffix, end = self.suffix(end)
                    kind = {"r": "raw_str", "br": "raw_byte_str", "cr": "raw_c_str"}[prefix]
                    out.append(("lit", (kind, hashes), s[body:body_end], suffix, (i, end)))
                    m = end
                    break
            if m is not None:
                i = m
                continue
            if c in "bc" and i + 1 < len(s) and s[i + 1] in "\"'" and not (c == "c" and s[i + 1] == "'"):
                quote = s[i + 1]
                end = self.quoted_end(i + 2, quote)
                kind = "byte" if quote == "'" else ("byte_str" if c == "b" else "c_str")
                symbol = s[i + 2:end - 1]
                suffix, end2 = self.suffix(end)
                out.append(("lit", kind, symbol, suffix, (i, end2)))
                i = end2
                continue
            if c == '"':
                end = self.quoted_end(i + 1, '"')
                suffix, end2 = self.suffix(end)
                out.append(("lit", "str", s[i + 1:end - 1], suffix, (i, end2)))
                i = end2
                continue
            if c == "'":
                is_char = i + 1 < len(s) and (s[i + 1] == "\\" or (i + 2 < len(s) and s[i + 2] == "'"))
                if is_char:
                    end = self.quoted_end(i + 1, "'")
                    suffix, end2 = self.suffix(end)
                    out.append(("lit", "char", s[i + 1:end - 1], suffix, (i, end2)))
                    i = end2
                else:
                    out.append(("punct", "'", True, (i, i + 1)))
                    i += 1
                continue
            if c.isdigit():
                tok, i = self.number(i)
                out.append(tok)
                continue
            if _ident_start(c):
                end = self.ident_end(i + 1)
                out.append(("ident", s[i:end], False, (i, end)))
                i = end
                continue
            if c in PUNCT:
                joint = i + 1 < len(s) and s[i + 1] in PUNCT
                out.append(("punct", c, joint, (i, i + 1)))
                i += 1
                continue
            raise LexError("unknown character %r at byte %d" % (c, i))
        if len(stack) > 1:
            raise LexError("unclosed delimiter")
        return stack[0][1]


def lex(text):
    """The token trees of `text`, each span its byte range in `text`."""
    return _Lexer(text).run()


def literal_text(kind, symbol, suffix):
    """The source form of a literal."""
    suffix = suffix or ""
    if isinstance(kind, tuple):
        name, hashes = kind
        prefix = {"raw_str": "r", "raw_byte_str": "br", "raw_c_str": "cr"}[name]
        return prefix + "#" * hashes + '"' + symbol + '"' + "#" * hashes + suffix
    return {"byte": "b'%s'", "char": "'%s'", "str": '"%s"', "byte_str": 'b"%s"',
            "c_str": 'c"%s"'}.get(kind, "%s") % symbol + suffix


def flatten(tokens):
    """The tokens as a list of texts in order, a group as its delimiters around its children (an
    invisible group as angle marks). A punctuation mark followed by another one carries its
    spacing (`:+` joint, `: ` alone), which printed text keeps; other spacing is not visible in
    text and is left out."""
    out = []
    todo = [iter(tokens)]
    closes = []
    joint_at = None  # (index in out, joint) of a punctuation mark just written
    while todo:
        tok = next(todo[-1], None)
        if tok is not None and tok[0] == "punct" and joint_at is not None:
            out[joint_at[0]] += "+" if joint_at[1] else " "
        joint_at = None
        if tok is None:
            todo.pop()
            if closes:
                out.append(closes.pop())
            continue
        kind = tok[0]
        if kind == "ident":
            out.append(("r#" if tok[2] else "") + tok[1])
        elif kind == "punct":
            out.append(tok[1])
            joint_at = (len(out) - 1, tok[2])
        elif kind == "lit":
            out.append(literal_text(tok[1], tok[2], tok[3]))
        else:
            out.append(tok[1] or "\u27e8")
            closes.append(OPEN[tok[1]] if tok[1] else "\u27e9")
            todo.append(iter(tok[2]))
    return out


def encode(tokens, span_id):
    """The flat tree of `tokens` (a list of trees under an invisible root); `span_id` maps a
    token's span to the u32 the flat form carries."""
    subtree, literal, punct, ident, token_tree, text = [], [], [], [], [], []
    text_index = {}

    def intern(t):
        if t not in text_index:
            text_index[t] = len(text)
            text.append(t)
        return text_index[t]

    work = deque()

    def enqueue(delim, children, open_span, close_span):
        idx = len(subtree) // 5
        subtree.extend([span_id(open_span), span_id(close_span), DELIM_CODE[delim], 0xFFFFFFFF, 0xFFFFFFFF])
        work.append((idx, children))
        return idx

    enqueue("", tokens, None, None)
    while work:
        idx, children = work.popleft()
        first = len(token_tree)
        subtree[idx * 5 + 3] = first
        subtree[idx * 5 + 4] = first + len(children)
        token_tree.extend([0] * len(children))
        for n, tok in enumerate(children):
            kind = tok[0]
            if kind == "group":
                tag = enqueue(tok[1], tok[2], tok[3], tok[4]) << 2
            elif kind == "lit":
                name, hashes = tok[1] if isinstance(tok[1], tuple) else (tok[1], 0)
                suffix = NO_SUFFIX if tok[3] is None else intern(tok[3])
                literal.extend([span_id(tok[4]), intern(tok[2]), KIND_CODE[name] | hashes << 8, suffix])
                tag = (len(literal) // 4 - 1) << 2 | 1
            elif kind == "punct":
                punct.extend([span_id(tok[3]), ord(tok[1]), 1 if tok[2] else 0])
                tag = (len(punct) // 3 - 1) << 2 | 2
            else:
                ident.extend([span_id(tok[3]), intern(tok[1]), 1 if tok[2] else 0])
                tag = (len(ident) // 3 - 1) << 2 | 3
            token_tree[first + n] = tag
    return {"subtree": subtree, "literal": literal, "punct": punct, "ident": ident,
            "token_tree": token_tree, "text": text}


def decode(flat, span_of):
    """The token trees of a flat tree (the root's children); `span_of` maps a u32 span back."""
    subtree, literal, punct, ident = flat["subtree"], flat["literal"], flat["punct"], flat["ident"]
    token_tree, text = flat["token_tree"], flat["text"]
    if len(subtree) % 5 or len(literal) % 4 or len(punct) % 3 or len(ident) % 3 or not subtree:
        raise ValueError("flat tree arrays of the wrong length")

    def children(idx, depth=0):
        first, end = subtree[idx * 5 + 3], subtree[idx * 5 + 4]
        out = []
        for tag in token_tree[first:end]:
            i, t = tag >> 2, tag & 3
            if t == 0:
                if i <= idx:
                    raise ValueError("subtree %d names an earlier subtree %d" % (idx, i))
                out.append(("group", CODE_DELIM[subtree[i * 5 + 2]], children(i, depth + 1),
                            span_of(subtree[i * 5]), span_of(subtree[i * 5 + 1])))
            elif t == 1:
                span, sym, code, suffix = literal[i * 4:i * 4 + 4]
                name = CODE_KIND[code & 0xFF]
                kind = (name, code >> 8) if name.startswith("raw_") else name
                out.append(("lit", kind, text[sym], None if suffix == NO_SUFFIX else text[suffix], span_of(span)))
            elif t == 2:
                span, ch, joint = punct[i * 3:i * 3 + 3]
                out.append(("punct", chr(ch), joint == 1, span_of(span)))
            else:
                span, sym, raw = ident[i * 3:i * 3 + 3]
                out.append(("ident", text[sym], raw == 1, span_of(span)))
        return out

    return children(0)
