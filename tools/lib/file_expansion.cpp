// tools/lib/file_expansion.cpp - finds the kelp macros of a source file with the syntax parser,
// runs each through the entry operations, and splices the printed output into the source text.
#include "file_expansion.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "entry/entry.h"
#include "item_observer.h"
#include "syntax/attribute.h"
#include "syntax/derive_input.h"
#include "syntax/item.h"
#include "syntax/item_fn.h"
#include "syntax/literals.h"
#include "token_print.h"

namespace kelp::tools {
namespace expansion_detail {

using syntax::TokenRange;

// Replaces source bytes [begin, end) with `text`; begin == end inserts.
struct Edit {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::string text;
};

struct ByteRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// `#[cfg_attr(PRED, ATTR, ...)]` at a `#`: the predicate and the attributes it stands for.
struct CfgAttr {
  const Token* end = nullptr;  // past the attribute's `]`
  syntax::Meta predicate;
  Vec<syntax::Meta> attrs;
};

Optional<CfgAttr> cfg_attr_at(const Token* p, const Token* e) {
  if (!p->is_punct('#') || p + 1 >= e || !p[1].is_group(Delimiter::Bracket)) return std::nullopt;
  const Token* close = p + 1 + p[1].skip - 1;
  const Token* list = p + 3;
  if (p + 2 >= close || !p[2].is_ident("cfg_attr") || list >= close || !list->is_group(Delimiter::Parenthesis) ||
      list + list->skip != close)
    return std::nullopt;
  syntax::ParseStream s(list + 1, list + list->skip - 1, (list + list->skip - 1)->span, Delimiter::Parenthesis);
  Result<Vec<syntax::Meta>> metas = syntax::parse_meta_list(s);
  if (!metas || metas->empty()) return std::nullopt;  // the compiler refuses it
  CfgAttr out;
  out.end = close + 1;
  out.predicate = (*metas)[0];
  for (std::size_t i = 1; i < metas->size(); ++i) out.attrs.push_back((*metas)[i]);
  return out;
}

// The items of a list meta `name(a, b)`; nothing for other forms or when they do not parse.
Optional<Vec<syntax::Meta>> list_items(const syntax::Meta& m) {
  if (m.style != syntax::MetaStyle::List) return std::nullopt;
  const TokenRange inside = syntax::list_content(m);
  syntax::ParseStream s(inside.begin, inside.end, m.range.last_span(), Delimiter::Parenthesis);
  Result<Vec<syntax::Meta>> items = syntax::parse_meta_list(s);
  if (!items) return std::nullopt;
  return std::move(items).value();
}

// Copies one entry to `out`, completing the group it ends: `open` holds the groups copied and
// not yet closed.
void copy_entry(const Token& t, TokenStream& out, std::vector<std::size_t>& open) {
  out.push_token(t);
  if (t.kind == TokenKind::Group) open.push_back(out.size() - 1);
  if (t.kind == TokenKind::GroupEnd && !open.empty()) {
    out.close_pushed_group(open.back());
    open.pop_back();
  }
}

// Whether the predicate holds under `cfg`: nothing when `cfg` decides nothing or `pred` is not
// of the forms `name`, `name = "value"`, `not(p)`, `all(p, ...)`, `any(p, ...)`.
Optional<bool> holds(const syntax::Meta& pred, const CfgOptions& cfg, int depth = 0) {
  if (!cfg.decided || depth > syntax::kMaxNesting) return std::nullopt;
  const syntax::Path& path = pred.path;
  if (path.segments != 1 || path.has_arguments || path.qualified || path.leading_colon) return std::nullopt;
  const std::string_view name = path.first_ident->text;
  if (pred.style == syntax::MetaStyle::Path) {
    for (const std::string& n : cfg.names)
      if (n == name) return true;
    return false;
  }
  if (pred.style == syntax::MetaStyle::NameValue) {
    const Token* lit = syntax::literal_through_groups(pred.value);
    Optional<syntax::LitStr> value = lit != nullptr ? syntax::lit_str_of(*lit) : std::nullopt;
    if (!value) return std::nullopt;
    for (const auto& [key, v] : cfg.pairs)
      if (key == name && v == value->value) return true;
    return false;
  }
  Optional<Vec<syntax::Meta>> args = list_items(pred);
  if (!args) return std::nullopt;
  const bool all = name == "all";
  if (name == "not") {
    if (args->size() != 1) return std::nullopt;
    Optional<bool> inner = holds((*args)[0], cfg, depth + 1);
    if (!inner) return std::nullopt;
    return !*inner;
  }
  if (!all && name != "any") return std::nullopt;
  bool result = all;
  for (const syntax::Meta& m : *args) {
    Optional<bool> h = holds(m, cfg, depth + 1);
    if (!h) return std::nullopt;
    result = all ? (result && *h) : (result || *h);
  }
  return result;
}

// Copies [b, e) (whole trees), rebuilding group structure, with each `cfg_attr` whose predicate
// `cfg` decides replaced as the compiler does: by its attributes when it holds, by nothing
// otherwise. The stream index of every `#` that an unfolded attribute starts with goes to
// `unfolded`.
TokenStream unfold_cfg_attrs(const Token* b, const Token* e, const CfgOptions& cfg, std::vector<std::size_t>* unfolded) {
  TokenStream out;
  std::vector<std::size_t> open;
  for (const Token* p = b; p < e;) {
    if (Optional<CfgAttr> ca = cfg.decided ? cfg_attr_at(p, e) : std::nullopt) {
      if (Optional<bool> h = holds(ca->predicate, cfg)) {
        if (*h) {
          for (const syntax::Meta& m : ca->attrs) {
            if (unfolded != nullptr) unfolded->push_back(out.size());
            out.push_punct('#', Spacing::Alone, m.range.first_span());
            const std::size_t g = out.open_group(Delimiter::Bracket, m.range.first_span(), m.range.first_span());
            m.range.append_to(out);
            out.close_group(g, m.range.last_span());
          }
        }
        p = ca->end;
        continue;
      }
    }
    copy_entry(*p, out, open);
    ++p;
  }
  return out;
}

// Replaces whole trees of a stream: each splice's [begin, end) by its tokens.
struct Splice {
  const Token* begin = nullptr;
  const Token* end = nullptr;
  TokenStream with;
};

// `in` with `splices` (sorted, not overlapping) applied, its group structure rebuilt.
TokenStream spliced(const TokenStream& in, const std::vector<Splice>& splices) {
  TokenStream out;
  std::vector<std::size_t> open;
  std::size_t next = 0;
  for (const Token* p = in.tokens().begin(); p < in.tokens().end();) {
    if (next < splices.size() && splices[next].begin == p) {
      out.append(splices[next].with);
      p = splices[next++].end;
      continue;
    }
    copy_entry(*p, out, open);
    ++p;
  }
  return out;
}

class FileExpander {
 public:
  FileExpander(std::string_view source, const SourceMap& map, std::string_view only_item, const CfgOptions& cfg)
      : source_(source), map_(map), only_(only_item), cfg_(cfg) {}

  ByteRange bytes(const TokenRange& r) const {
    const auto size = static_cast<std::uint32_t>(source_.size());
    return ByteRange{map_.range(r.first_span(), size).begin, map_.range(r.last_span(), size).end};
  }
  std::string_view text_of(const TokenRange& r) const {
    const ByteRange b = bytes(r);
    return source_.substr(b.begin, b.end - b.begin);
  }

  void derive_item(const TokenRange& range) {
    TokenStream written = range.to_stream();
    Result<syntax::DeriveInput> as_written = syntax::parse_derive_input(written);
    if (!as_written) return;  // the file parsed it; a failure here would be the parser's own
    const ByteRange item = bytes(range);
    for (const ByteRange& test : replaced_)  // its test function's output holds it, expanded
      if (test.begin <= item.begin && item.end <= test.end) return;
    if (!keep(as_written->ident->text, item)) return;
    // The item's own decided `cfg_attr`s that hold: their text becomes what they stand for.
    struct Unfolded {
      ByteRange where;
      std::string text;
      bool ours = false;
    };
    std::vector<Unfolded> unfolded;
    std::vector<std::size_t> unfolded_of;  // per attribute they stand for: its entry in `unfolded`
    for (const syntax::Attribute& attr : as_written->attrs) {
      Optional<CfgAttr> ca = cfg_attr_at(attr.range.begin, attr.range.end);
      if (!ca) continue;
      Optional<bool> decided = holds(ca->predicate, cfg_);
      if (!decided) {
        std::string names;
        for (const syntax::Meta& m : ca->attrs) {
          if (!m.path.is_ident("derive")) continue;
          if (Optional<Vec<syntax::Meta>> paths = list_items(m))
            for (const syntax::Meta& d : *paths)
              if (d.style == syntax::MetaStyle::Path && derive_named(d.path)) {
                if (!names.empty()) names += ", ";
                names += text_of(d.range);
              }
        }
        if (!names.empty())
          gated_.push_back(GatedDerive{std::string(as_written->ident->text), names,
                                       std::string(text_of(ca->predicate.range)), bytes(attr.range).begin});
        continue;
      }
      if (!*decided) continue;
      unfolded.push_back(Unfolded{bytes(attr.range), {}, false});
      for (std::size_t i = 0; i < ca->attrs.size(); ++i) unfolded_of.push_back(unfolded.size() - 1);
    }
    // The derives see the item as the compiler hands it over: decided `cfg_attr`s unfolded.
    std::vector<std::size_t> unfolded_at;
    TokenStream copy = unfold_cfg_attrs(written.tokens().begin(), written.tokens().end(), cfg_, &unfolded_at);
    Result<syntax::DeriveInput> input = syntax::parse_derive_input(copy);
    if (!input) return;
    for (const syntax::Attribute& attr : input->attrs) {
      Optional<std::size_t> from;
      const auto index = static_cast<std::size_t>(attr.range.begin - copy.tokens().begin());
      for (std::size_t k = 0; k < unfolded_of.size() && k < unfolded_at.size(); ++k)
        if (unfolded_at[k] == index) from = unfolded_of[k];
      std::string kept;
      const bool ours = attr.path_is("derive") && derive_list(attr, copy, item, kept);
      if (from) {
        Unfolded& u = unfolded[*from];
        std::string text = ours ? (kept.empty() ? "" : "#[derive(" + kept + ")]")
                                : "#[" + std::string(text_of(attr.meta.range)) + "]";
        u.ours = u.ours || ours;
        if (!u.text.empty() && !text.empty()) u.text += "\n";
        u.text += text;
        continue;
      }
      if (!ours) continue;
      // The kelp derives are expanded, so they leave the list unless they failed; an emptied
      // attribute goes.
      if (kept.empty()) edits_.push_back(remove_line_of(bytes(attr.range)));
      else edits_.push_back(Edit{bytes(attr.range).begin, bytes(attr.range).end, "#[derive(" + kept + ")]"});
    }
    for (const Unfolded& u : unfolded)
      if (u.ours) edits_.push_back(u.text.empty() ? remove_line_of(u.where) : Edit{u.where.begin, u.where.end, u.text});
  }

  // Expands the kelp derives of one `#[derive(...)]` of `input` (the item whose source is `item`);
  // `kept` gets the list's other paths and the failed ones. False when it names no kelp derive.
  bool derive_list(const syntax::Attribute& attr, const TokenStream& input, ByteRange item, std::string& kept) {
    if (attr.meta.style != syntax::MetaStyle::List) return false;
    Result<Vec<syntax::Meta>> paths = syntax::parse_meta_list(attr);
    if (!paths) return false;  // rustc refuses the attribute itself
    bool ours = false;
    for (const syntax::Meta& m : *paths) {
      Optional<MacroId> id = m.style == syntax::MetaStyle::Path ? derive_named(m.path) : std::nullopt;
      ours = ours || id.has_value();
      if (id && expand(*id, input, nullptr, Edit{item.end, item.end, {}}, true, m.range)) continue;
      if (!kept.empty()) kept += ", ";
      kept += text_of(m.range);
    }
    return ours;
  }

  void fn_item(const TokenRange& range) {
    TokenStream copy = range.to_stream();
    Result<syntax::ItemFn> f = syntax::parse_item_fn(copy);
    if (!f) return;
    const ByteRange item = bytes(range);
    if (!keep(f->sig.ident->text, item)) return;
    for (const syntax::Attribute& attr : f->attrs) {
      if (!is_kelp_test(attr.meta.path)) continue;
      if (attr.meta.style == syntax::MetaStyle::NameValue) {
        Error e = syntax::error_spanning(attr.range, "key-value macro attributes are not supported");
        errors_.push_back(ExpansionFailure{e, e.start, e.end});
        return;
      }
      // The attribute macro gets its own arguments and the item without its attribute.
      TokenStream args;
      if (attr.meta.style == syntax::MetaStyle::List) args = syntax::list_content(attr.meta).to_stream();
      TokenStream rest;
      TokenRange{copy.tokens().begin(), attr.range.begin}.append_to(rest);
      TokenRange{attr.range.end, copy.tokens().end()}.append_to(rest);
      if (expand(MacroId::Test, rest, &args, Edit{item.begin, item.end, {}}, false, attr.range)) replaced_.push_back(item);
      return;
    }
  }

  // With a chosen item name: the `static NAME: T = ...;` items of that name, at any depth, from
  // their `pub` (if any) through the `;`.
  void statics(const Token* b, const Token* e) {
    if (only_.empty()) return;
    for (const Token* p = b; p < e; ++p) {
      const Token* start = p;
      const Token* q = p;
      if (q->is_ident("pub")) {
        ++q;
        if (q < e && q->is_group(Delimiter::Parenthesis)) q += q->skip;
      }
      if (q >= e || !q->is_ident("static") || (p > b && p[-1].is_punct('\''))) continue;
      ++q;
      if (q < e && q->is_ident("mut")) ++q;
      if (q >= e || q->kind != TokenKind::Ident || q->text != only_) continue;
      while (q < e && !q->is_punct(';') && q->kind != TokenKind::GroupEnd) q += q->kind == TokenKind::Group ? q->skip : 1;
      if (q >= e || !q->is_punct(';')) continue;
      const auto size = static_cast<std::uint32_t>(source_.size());
      keep(only_, ByteRange{map_.range(start->span, size).begin, map_.range(q->span, size).end});
      p = q;
    }
  }

  // `path!(...)` invocations whose path ends in `migrate`, outside other macros' input. The
  // stream is flat, so groups are entered by walking on (no recursion, whatever the nesting).
  void migrate_calls(const Token* b, const Token* e) {
    for (const Token* p = b; p < e;) {
      if (p->kind == TokenKind::Group || p->kind == TokenKind::GroupEnd) {
        ++p;
        continue;
      }
      const Token* q = p;
      if (colon2_at(q, e)) q += 2;
      if (q >= e || q->kind != TokenKind::Ident) {
        ++p;
        continue;
      }
      const Token* last = q++;
      while (colon2_at(q, e) && q + 2 < e && q[2].kind == TokenKind::Ident) {
        last = q + 2;
        q += 3;
      }
      const bool bang = q < e && q->is_punct('!') && !(q->spacing == Spacing::Joint && q + 1 < e && q[1].is_punct('='));
      if (!bang || (!last->raw && syntax::is_keyword(last->text) && !last->is_ident("macro_rules"))) {
        p = q;
        continue;
      }
      const Token* body = q + 1;
      if (body < e && body->kind == TokenKind::Ident) ++body;  // `macro_rules! name { ... }`
      if (body >= e || body->kind != TokenKind::Group) {
        p = q;
        continue;
      }
      if (last->is_ident("migrate") && body == q + 1) {
        const TokenRange call{p, body + body->skip};
        TokenStream input = TokenRange{body + 1, body + body->skip - 1}.to_stream();
        const ByteRange where = bytes(call);
        if (chosen(where)) expand(MacroId::Migrate, input, nullptr, Edit{where.begin, where.end, {}}, false, call);
      }
      p = body + body->skip;  // another macro's input is not expanded here
    }
  }

  FileExpansion finish() {
    FileExpansion out;
    out.errors = std::move(errors_);
    out.expanded = expanded_;
    out.gated = std::move(gated_);
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    if (only_.empty()) {
      out.text = apply(ByteRange{0, static_cast<std::uint32_t>(source_.size())});
      return out;
    }
    std::sort(chosen_.begin(), chosen_.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    for (const ByteRange& item : chosen_) {
      if (out.items_matched++ > 0) out.text += "\n\n";
      std::string text = apply(item);
      out.text.append(text, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    }
    if (!out.text.empty()) out.text += '\n';
    return out;
  }

 private:
  // Whether the item named `name` is expanded: every item, or those of the chosen name.
  bool keep(std::string_view name, ByteRange bytes) {
    if (only_.empty()) return true;
    if (name != only_) return false;
    chosen_.push_back(bytes);
    return true;
  }
  bool chosen(ByteRange where) const {
    if (only_.empty()) return true;
    for (const ByteRange& item : chosen_)
      if (item.begin <= where.begin && where.end <= item.end) return true;
    return false;
  }

  static Optional<MacroId> derive_named(const syntax::Path& path) {
    if (path.has_arguments || path.qualified || path.last_ident->raw) return std::nullopt;
    std::string_view name = path.last_ident->text;
    if (name == "Encode" || name == "Decode" || name == "Type" || name == "FromRow") return macro_by_name(name);
    return std::nullopt;
  }

  static bool is_kelp_test(const syntax::Path& path) {
    return path.segments == 2 && !path.has_arguments && !path.qualified && path.first_ident->is_ident("kelp") &&
           path.last_ident->is_ident("test");
  }

  static bool colon2_at(const Token* p, const Token* e) {
    return p + 1 < e && p->is_punct(':') && p->spacing == Spacing::Joint && p[1].is_punct(':');
  }

  // Removes `r`, and its whole line when nothing else stands on it.
  Edit remove_line_of(ByteRange r) const {
    std::uint32_t begin = r.begin, end = r.end;
    while (begin > 0 && (source_[begin - 1] == ' ' || source_[begin - 1] == '\t')) --begin;
    while (end < source_.size() && (source_[end] == ' ' || source_[end] == '\t' || source_[end] == '\r')) ++end;
    const bool line_start = begin == 0 || source_[begin - 1] == '\n';
    const bool line_end = end == source_.size() || source_[end] == '\n';
    if (!line_start || !line_end) return Edit{r.begin, r.end, {}};
    if (end < source_.size()) ++end;
    return Edit{begin, end, {}};
  }

  // Runs the macro; its printed output becomes the text of `edit` (after a line break when
  // `on_new_line`). A failure is kept and leaves the source as it is; returns whether it worked.
  bool expand(MacroId id, const TokenStream& input, const TokenStream* args, Edit edit, bool on_new_line,
              const TokenRange& call) {
    Result<TokenStream> out = expand_macro(id, input, args);
    if (!out) {
      errors_.push_back(ExpansionFailure{out.error(), call.first_span(), call.last_span()});
      return false;
    }
    std::string text = print_tokens(id == MacroId::Test ? with_nested_derives(*out) : *out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    edit.text = on_new_line ? "\n" + text : std::move(text);
    edits_.push_back(std::move(edit));
    ++expanded_;
    return true;
  }

  // The output of a test function with the kelp derives on the items inside it expanded, as the
  // compiler expands them after the attribute: each such item followed by its impls, the kelp
  // names out of its `#[derive(...)]` lists. The items' tokens keep their source spans, so an
  // error points into the file.
  TokenStream with_nested_derives(const TokenStream& out) {
    std::vector<ObservedItem> inner;
    {
      ItemObserver observer(inner);
      syntax::ParseStream s(out);
      if (!syntax::parse_items(s)) return out;
    }
    std::vector<Splice> splices;
    for (const ObservedItem& it : inner) {
      if (it.kind == syntax::ItemKind::Fn) continue;
      TokenStream copy = unfold_cfg_attrs(it.range.begin, it.range.end, cfg_, nullptr);
      Result<syntax::DeriveInput> input = syntax::parse_derive_input(copy);
      if (!input) continue;
      TokenStream rebuilt, impls;
      const Token* at = copy.tokens().begin();
      bool ours = false;
      for (const syntax::Attribute& attr : input->attrs) {
        if (!attr.path_is("derive") || attr.meta.style != syntax::MetaStyle::List) continue;
        Result<Vec<syntax::Meta>> paths = syntax::parse_meta_list(attr);
        if (!paths) continue;
        TokenStream kept;
        bool any = false;
        for (const syntax::Meta& m : *paths) {
          Optional<MacroId> id = m.style == syntax::MetaStyle::Path ? derive_named(m.path) : std::nullopt;
          if (id) {
            any = true;
            Result<TokenStream> r = expand_macro(*id, copy, nullptr);
            if (r) {
              impls.append(*r);
              ++expanded_;
              continue;
            }
            errors_.push_back(ExpansionFailure{r.error(), m.range.first_span(), m.range.last_span()});
          }
          if (!kept.empty()) kept.push_punct(',', Spacing::Alone, m.range.first_span());
          m.range.append_to(kept);
        }
        if (!any) continue;
        ours = true;
        TokenRange{at, attr.range.begin}.append_to(rebuilt);
        if (!kept.empty()) {
          const SpanId sp = attr.range.first_span();
          rebuilt.push_punct('#', Spacing::Alone, sp);
          const std::size_t bracket = rebuilt.open_group(Delimiter::Bracket, sp);
          rebuilt.push_ident("derive", sp);
          const std::size_t list = rebuilt.open_group(Delimiter::Parenthesis, sp);
          rebuilt.append(kept);
          rebuilt.close_group(list);
          rebuilt.close_group(bracket);
        }
        at = attr.range.end;
      }
      if (!ours) continue;
      TokenRange{at, copy.tokens().end()}.append_to(rebuilt);
      rebuilt.append(impls);
      splices.push_back(Splice{it.range.begin, it.range.end, std::move(rebuilt)});
    }
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    std::vector<Splice> apart;  // an item inside another's tokens goes with the outer one
    for (Splice& sp : splices)
      if (apart.empty() || sp.begin >= apart.back().end) apart.push_back(std::move(sp));
    return apart.empty() ? out : spliced(out, apart);
  }

  // The source bytes of `r` with the edits inside it; an edit overlapping an earlier one (a
  // derive on an item inside a replaced test function) is left out.
  std::string apply(ByteRange r) const {
    std::string out;
    std::uint32_t at = r.begin;
    for (const Edit& e : edits_) {
      if (e.begin < r.begin && e.end <= r.begin) continue;
      const std::uint32_t begin = std::max(e.begin, r.begin);  // a removed line's indentation
      if (begin < at || begin > r.end || e.end > r.end) continue;
      out.append(source_.substr(at, begin - at));
      out += e.text;
      at = e.end;
    }
    out.append(source_.substr(at, r.end - at));
    return out;
  }

  std::string_view source_;
  const SourceMap& map_;
  std::vector<Edit> edits_;
  std::vector<ExpansionFailure> errors_;
  std::string_view only_;
  std::vector<ByteRange> chosen_;  // items of the chosen name
  std::size_t expanded_ = 0;
  const CfgOptions& cfg_;
  std::vector<GatedDerive> gated_;
  std::vector<ByteRange> replaced_;  // test functions replaced by their output
};

}  // namespace expansion_detail

Result<FileExpansion> expand_file(std::string_view source, const TokenStream& tokens, const SourceMap& map,
                                  std::string_view only_item, const CfgOptions& cfg) {
  std::vector<ObservedItem> items;
  {
    ItemObserver observer(items);
    syntax::ParseStream s(tokens);
    KELP_CHECK(syntax::parse_items(s));
  }
  expansion_detail::FileExpander expander(source, map, only_item, cfg);
  // Test functions first: the derives inside one are expanded in its output.
  for (const ObservedItem& item : items)
    if (item.kind == syntax::ItemKind::Fn) expander.fn_item(item.range);
  for (const ObservedItem& item : items)
    if (item.kind != syntax::ItemKind::Fn) expander.derive_item(item.range);
  expander.statics(tokens.tokens().begin(), tokens.tokens().end());
  expander.migrate_calls(tokens.tokens().begin(), tokens.tokens().end());
  FileExpansion out = expander.finish();
  std::stable_sort(out.errors.begin(), out.errors.end(), [&](const ExpansionFailure& a, const ExpansionFailure& b) {
    const auto size = static_cast<std::uint32_t>(source.size());
    return map.range(a.call_start, size).begin < map.range(b.call_start, size).begin;
  });
  return out;
}

}  // namespace kelp::tools
