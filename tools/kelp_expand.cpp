// kelp-expand: runs one macro of kelp-macros on Rust source text outside rustc and prints
// the generated code, or the error with the source range it points at.
//
//   kelp-expand MACRO [FILE] [--args TOKENS]
//
// MACRO is a name users write: Encode, Decode, Type, FromRow, migrate, expand_query, test.
// FILE (default: standard input) holds the macro's input: the item under a derive or under
// `test`, or the tokens inside `migrate!(...)` / `expand_query!(...)`. `--args` gives the
// tokens inside `#[test(...)]`. The environment (CARGO_MANIFEST_DIR, ...) is read as rustc's
// would be. Exit status: 0 output printed, 1 the macro reported an error, 2 the macro
// panicked, 3 bad usage or unreadable input.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "entry/entry.h"
#include "tokens/print.h"
#include "source_map.h"
#include "tokens/lexer.h"
#include "base/result.h"

namespace {

constexpr int kExitOutput = 0, kExitError = 1, kExitPanic = 2, kExitUsage = 3;

bool read_all(std::FILE* f, std::string& out) {
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return std::ferror(f) == 0;
}

struct LineColumn {
  std::size_t line = 1, column = 1;
};

LineColumn position(std::string_view text, std::size_t offset) {
  LineColumn lc;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++lc.column;
    }
  }
  return lc;
}

// Where a span points: which text (input or --args) and its byte range.
struct Located {
  std::string_view text;
  std::string_view name;
  kelp::SourceRange range;
};

struct Sources {
  std::string_view input, input_name, args;
  const kelp::SourceMap* map;
  std::size_t args_spans;  // span ids 1..args_spans belong to the --args text

  [[nodiscard]] Located locate(kelp::SpanId id) const {
    if (id != kelp::kCallSite && id <= args_spans)
      return {args, "--args", map->range(id, static_cast<std::uint32_t>(args.size()))};
    return {input, input_name, map->range(id, static_cast<std::uint32_t>(input.size()))};
  }
};

void report(const kelp::Error& error, const Sources& sources) {
  std::fprintf(stderr, "error: %s\n", error.message.c_str());
  if (error.plain) {
    std::fprintf(stderr, "  --> %.*s (the macro invocation)\n", static_cast<int>(sources.input_name.size()),
                 sources.input_name.data());
    return;
  }
  Located start = sources.locate(error.start);
  Located end = sources.locate(error.end);
  if (end.text.data() != start.text.data() || end.range.end < start.range.begin) end = start;
  LineColumn from = position(start.text, start.range.begin);
  LineColumn to = position(start.text, end.range.end);
  std::fprintf(stderr, "  --> %.*s:%zu:%zu-%zu:%zu\n", static_cast<int>(start.name.size()), start.name.data(),
               from.line, from.column, to.line, to.column);
  std::string_view covered = start.text.substr(start.range.begin, end.range.end - start.range.begin);
  std::fprintf(stderr, "   | %.*s\n", static_cast<int>(covered.size()), covered.data());
}

int run(int argc, char** argv) {
  std::string_view macro_name, file, args_text;
  bool has_args = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--args" && i + 1 < argc) {
      args_text = argv[++i];
      has_args = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fprintf(stdout, "usage: kelp-expand MACRO [FILE] [--args TOKENS]\n");
      return kExitOutput;
    } else if (macro_name.empty()) {
      macro_name = arg;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::fprintf(stderr, "usage: kelp-expand MACRO [FILE] [--args TOKENS]\n");
      return kExitUsage;
    }
  }
  std::optional<kelp::MacroId> id = kelp::macro_by_name(macro_name);
  if (!id) {
    std::fprintf(stderr, "kelp-expand: unknown macro `%.*s`; expected one of Encode, Decode, Type, FromRow, "
                 "migrate, expand_query, test\n", static_cast<int>(macro_name.size()), macro_name.data());
    return kExitUsage;
  }
  std::string source;
  std::FILE* f = file.empty() || file == "-" ? stdin : std::fopen(std::string(file).c_str(), "rb");
  if (f == nullptr || !read_all(f, source)) {
    std::fprintf(stderr, "kelp-expand: cannot read %s\n", file.empty() ? "standard input" : std::string(file).c_str());
    return kExitUsage;
  }
  if (f != stdin) std::fclose(f);

  kelp::SourceMap map;
  kelp::LexOptions options;
  options.map = &map;
  Sources sources{source, file.empty() ? "<stdin>" : file, args_text, &map, 0};
  kelp::TokenStream args;
  if (has_args || *id == kelp::MacroId::Test) {
    kelp::Result<kelp::TokenStream> lexed = kelp::lex(args_text, options);
    if (!lexed) {
      sources.args_spans = map.size();
      report(lexed.error(), sources);
      return kExitError;
    }
    args = std::move(lexed).value();
  }
  sources.args_spans = map.size();
  kelp::Result<kelp::TokenStream> input = kelp::lex(source, options);
  if (!input) {
    report(input.error(), sources);
    return kExitError;
  }
  kelp::Result<kelp::TokenStream> out =
      kelp::expand_macro(*id, *input, *id == kelp::MacroId::Test ? &args : nullptr);
  if (!out) {
    report(out.error(), sources);
    return kExitError;
  }
  std::string text = kelp::print_tokens(*out);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOutput;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const kelp::Panic& panic) {
    std::fprintf(stderr, "panic: %s\n", panic.message.c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "panic: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "panic: internal error: %s\n", e.what());
  }
  return kExitPanic;
}
