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

class FileExpander {
 public:
  FileExpander(std::string_view source, const SourceMap& map, std::string_view only_item)
      : source_(source), map_(map), only_(only_item) {}

  ByteRange bytes(const TokenRange& r) const {
    const auto size = static_cast<std::uint32_t>(source_.size());
    return ByteRange{map_.range(r.first_span(), size).begin, map_.range(r.last_span(), size).end};
  }
  std::string_view text_of(const TokenRange& r) const {
    const ByteRange b = bytes(r);
    return source_.substr(b.begin, b.end - b.begin);
  }

  void derive_item(const TokenRange& range) {
    TokenStream copy = range.to_stream();
    Result<syntax::DeriveInput> input = syntax::parse_derive_input(copy);
    if (!input) return;  // the file parsed it; a failure here would be the parser's own
    const ByteRange item = bytes(range);
    if (!keep(input->ident->text, item)) return;
    for (const syntax::Attribute& attr : input->attrs) {
      if (!attr.path_is("derive") || attr.meta.style != syntax::MetaStyle::List) continue;
      Result<Vec<syntax::Meta>> paths = syntax::parse_meta_list(attr);
      if (!paths) continue;  // rustc refuses the attribute itself
      // The kelp derives are expanded, so they leave the list unless they failed; an emptied
      // attribute goes.
      std::string kept;
      bool ours = false;
      for (const syntax::Meta& m : *paths) {
        Optional<MacroId> id = m.style == syntax::MetaStyle::Path ? derive_named(m.path) : std::nullopt;
        ours = ours || id.has_value();
        if (id && expand(*id, copy, nullptr, Edit{item.end, item.end, {}}, true, m.range)) continue;
        if (!kept.empty()) kept += ", ";
        kept += text_of(m.range);
      }
      if (!ours) continue;
      if (kept.empty()) edits_.push_back(remove_line_of(bytes(attr.range)));
      else edits_.push_back(Edit{bytes(attr.range).begin, bytes(attr.range).end, "#[derive(" + kept + ")]"});
    }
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
      expand(MacroId::Test, rest, &args, Edit{item.begin, item.end, {}}, false, attr.range);
      return;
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
    std::string text = print_tokens(*out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    edit.text = on_new_line ? "\n" + text : std::move(text);
    edits_.push_back(std::move(edit));
    ++expanded_;
    return true;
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
};

}  // namespace expansion_detail

Result<FileExpansion> expand_file(std::string_view source, const TokenStream& tokens, const SourceMap& map,
                                  std::string_view only_item) {
  std::vector<ObservedItem> items;
  {
    ItemObserver observer(items);
    syntax::ParseStream s(tokens);
    KELP_CHECK(syntax::parse_items(s));
  }
  expansion_detail::FileExpander expander(source, map, only_item);
  for (const ObservedItem& item : items) {
    if (item.kind == syntax::ItemKind::Fn) expander.fn_item(item.range);
    else expander.derive_item(item.range);
  }
  expander.migrate_calls(tokens.tokens().begin(), tokens.tokens().end());
  FileExpansion out = expander.finish();
  std::stable_sort(out.errors.begin(), out.errors.end(), [&](const ExpansionFailure& a, const ExpansionFailure& b) {
    const auto size = static_cast<std::uint32_t>(source.size());
    return map.range(a.call_start, size).begin < map.range(b.call_start, size).begin;
  });
  return out;
}

}  // namespace kelp::tools
