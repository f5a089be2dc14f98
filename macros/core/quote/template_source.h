// quote/template_source.h - a code template as its folder's table declares it. Every template of
// the core is an entry of one table (derives/templates.h, ...), found by its key while compiling,
// so that the template tests can fill each one with the arguments its emit sites pass.
#ifndef KELP_QUOTE_TEMPLATE_SOURCE_H
#define KELP_QUOTE_TEMPLATE_SOURCE_H

#include <cstddef>
#include <string_view>

namespace kelp {

struct TemplateSource {
  std::string_view key;   // `<file>.<name>`, unique in its table
  std::string_view text;  // the template (quote/quote.h)
  // The names of the arguments every emit site passes, space-separated; `name*` is a list,
  // which fills a placeholder inside a repetition.
  std::string_view args;
};

namespace template_source_detail {
// Not constexpr: reaching it while compiling is the error that an unknown key reports.
void no_template_has_this_key();
}  // namespace template_source_detail

// The entry of `key` in `table`, found while compiling: an unknown key does not compile.
template <std::size_t N>
consteval const TemplateSource& find_template(const TemplateSource (&table)[N], std::string_view key) {
  for (const TemplateSource& entry : table)
    if (entry.key == key) return entry;
  template_source_detail::no_template_has_this_key();
  return table[0];
}

}  // namespace kelp

#endif
