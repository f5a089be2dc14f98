// kelp-expand: runs kelp's macros on Rust source text outside rustc and prints the generated
// code, or each error with the source range it points at. `kelp-expand --help` tells the use.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/fs.h"
#include "sys/io_error.h"
#include "base/result.h"
#include "entry/entry.h"
#include "file_expansion.h"
#include "filter_process.h"
#include "line_index.h"
#include "source_map.h"
#include "syntax/cursor.h"
#include "syntax/literals.h"
#include "tokens/lexer.h"
#include "token_print.h"

namespace kelp::tools::expand_cli {

constexpr int kExitOutput = 0, kExitError = 1, kExitPanic = 2, kExitUsage = 3;

constexpr const char* kMacroNames = "Encode, Decode, Type, FromRow, migrate, expand_query, test";

constexpr const char* kUsage =
    "usage: kelp-expand FILE [--item NAME] [--cfg NAME]... [--features LIST] [OPTIONS]\n"
    "       kelp-expand MACRO [FILE] [--args TOKENS] [OPTIONS]\n"
    "       cargo kelp-expand ... (the same, as a Cargo subcommand)\n";

void print_help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Runs kelp's macros outside the compiler and prints the code they generate.\n"
      "\n"
      "With FILE alone (`-` for standard input), reads a whole Rust source file, expands every\n"
      "kelp macro on its items (the derives Encode, Decode, Type and FromRow named by any path,\n"
      "#[kelp::test] and migrate!) and prints the file with each expansion where the compiler\n"
      "puts it: a derive's impls after its item, a test function replaced, migrate! replaced.\n"
      "\n"
      "With MACRO, runs that one macro on FILE (default: standard input), which holds what the\n"
      "compiler would hand it: the item under a derive or under `test`, or the tokens inside\n"
      "`migrate!(...)` or `expand_query!(...)`.\n"
      "\n"
      "The package is found as Cargo finds it: the nearest directory above FILE (above the\n"
      "current directory for standard input) holding Cargo.toml. Its root is where migrate!,\n"
      "#[kelp::test] and the query macros look, as CARGO_MANIFEST_DIR is inside the compiler;\n"
      "CARGO_MANIFEST_DIR, when set, or --manifest-path wins.\n"
      "\n",
      stdout);
  std::printf("Macros: %s\n", kMacroNames);
  std::fputs(
      "\n"
      "Options:\n"
      "  --item NAME           only the struct, enum, union, function or static NAME and its\n"
      "                        expansions\n"
      "  --cfg NAME            NAME (or NAME=\"VALUE\") is set when deciding the predicates of\n"
      "                        #[cfg_attr(PRED, derive(...))]; repeatable\n"
      "  --features LIST       the features (comma- or space-separated) set for those predicates;\n"
      "                        without --cfg and --features such derives are left alone, and\n"
      "                        named on standard error\n"
      "  --manifest-path PATH  the package's Cargo.toml\n"
      "  --args TOKENS         the tokens inside the attribute's parentheses (MACRO `test`)\n"
      "  --no-format           print the tokens as generated; otherwise rustfmt formats the\n"
      "                        output when it is on PATH\n"
      "  -h, --help            this text\n"
      "\n"
      "The environment (CARGO_MANIFEST_DIR, DATABASE_URL, ...) is read as the compiler's would be.\n"
      "\n"
      "Exit status:\n"
      "  0  output printed\n"
      "  1  a macro reported an error, or the input does not lex or parse\n"
      "  2  a macro panicked\n"
      "  3  bad usage or unreadable input\n",
      stdout);
}

// Writes `text` whole to standard error: a message may hold NUL bytes (a path quoted from the
// source), and the reason after one must not be lost.
void print_error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int usage_error(const std::string& message) {
  if (!message.empty()) print_error("kelp-expand: " + message + "\n");
  std::fputs(kUsage, stderr);
  std::fputs("Try `kelp-expand --help` for more.\n", stderr);
  return kExitUsage;
}

struct Options {
  std::vector<std::string_view> positional;
  std::optional<std::string_view> args, item, manifest_path;
  CfgOptions cfg;
  bool format = true;
};

// Adds one `--cfg` value, read as rustc reads it: Rust tokens (comments and spaces allowed)
// forming an identifier that is not a keyword (raw ones allowed), or `identifier = "value"`
// with a string literal (plain or raw, no suffix). Nothing when it is fine, else why not.
std::optional<std::string> add_cfg(std::string_view value, CfgOptions& cfg) {
  Result<TokenStream> lexed = lex(value);
  if (!lexed) return lexed.error().message;
  const TokenSpan t = lexed->tokens();
  const bool name_first = t.size() > 0 && t[0].kind == TokenKind::Ident && (t[0].raw || !syntax::is_keyword(t[0].text));
  if (name_first && t.size() == 1) {
    cfg.names.emplace_back(t[0].text);
    return std::nullopt;
  }
  if (name_first && t.size() == 3 && t[1].is_punct('=')) {
    if (Optional<syntax::LitStr> literal = syntax::lit_str_of(t[2])) {
      cfg.pairs.emplace_back(std::string(t[0].text), std::move(literal->value));
      return std::nullopt;
    }
  }
  return std::string();
}

// Nothing when the command line is fine; otherwise the exit status to end with.
std::optional<int> parse_options(int argc, char** argv, Options& o) {
  int first = 1;
  // Cargo runs `cargo kelp-expand ARGS` as `cargo-kelp-expand kelp-expand ARGS`.
  const std::string self = std::filesystem::path(argv[0]).filename().string();
  if (argc > 1 && self == "cargo-kelp-expand" && std::string_view(argv[1]) == "kelp-expand") first = 2;
  for (int i = first; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      print_help();
      return kExitOutput;
    }
    if (arg == "--args" || arg == "--item" || arg == "--cfg" || arg == "--features" || arg == "--manifest-path") {
      if (i + 1 >= argc) return usage_error("`" + std::string(arg) + "` needs a value");
      std::string_view value = argv[++i];
      if (arg == "--args") o.args = value;
      else if (arg == "--item") o.item = value;
      else if (arg == "--manifest-path") o.manifest_path = value;
      else if (arg == "--features") {
        o.cfg.decided = true;
        for (std::size_t pos = 0; pos < value.size();) {
          std::size_t end = value.find_first_of(", ", pos);
          if (end == std::string_view::npos) end = value.size();
          if (end > pos) o.cfg.pairs.emplace_back("feature", std::string(value.substr(pos, end - pos)));
          pos = end + 1;
        }
      } else {
        o.cfg.decided = true;
        if (std::optional<std::string> refused = add_cfg(value, o.cfg))
          return usage_error("`--cfg` takes NAME or NAME=\"VALUE\" (an identifier, and a string literal for VALUE), "
                             "not `" + std::string(value) + "`" + (refused->empty() ? "" : ": " + *refused));
      }
    } else if (arg == "--no-format") {
      o.format = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option `" + std::string(arg) + "`");
    } else {
      o.positional.push_back(arg);
    }
  }
  if (o.positional.empty()) return usage_error("");
  return std::nullopt;
}

// The whole of `f`, or the operating system's error. Input whose size is not known beforehand
// (a pipe, a device, a regular file that reports size 0) is read up to the bound the macros'
// own file reads keep: past it, EFBIG ("File too large"), so that `/dev/zero` ends.
std::optional<IoError> read_all(std::FILE* f, std::string& out) {
  struct stat st;
  const bool sized = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (sized) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (!sized && n > fs::kMaxUnsizedRead - out.size()) return IoError::os(EFBIG);
    out.append(buf, n);
  }
  if (std::ferror(f) != 0) return IoError::last_os_error();
  return std::nullopt;
}

// The text of `path` (standard input for "-"), or why it cannot be read.
std::optional<IoError> read_input(std::string_view path, std::string& out) {
  if (path == "-") return read_all(stdin, out);
  std::FILE* f = std::fopen(std::string(path).c_str(), "rb");
  if (f == nullptr) return IoError::last_os_error();
  std::optional<IoError> failed = read_all(f, out);
  std::fclose(f);
  return failed;
}

// "cannot read FILE: reason (os error N)"; true when the file does not exist.
bool report_unreadable(std::string_view path, const IoError& error) {
  print_error("kelp-expand: cannot read " + (path == "-" ? std::string("standard input") : std::string(path)) + ": " +
              error.display() + "\n");
  return path != "-" && error.kind() == IoError::Kind::Os && error.code() == ENOENT;
}

// Set when no package was found for the input: what to say in place of the compiler's
// "please use Cargo" message, which does not fit a tool run by hand.
std::string g_no_package;

constexpr std::string_view kNotSetError = "CARGO_MANIFEST_DIR is not set; please use Cargo to build";
constexpr std::string_view kNotSetPanic = "`CARGO_MANIFEST_DIR` must be set";

// The directory as CARGO_MANIFEST_DIR holds it: without a trailing separator.
void set_manifest_dir(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  setenv("CARGO_MANIFEST_DIR", dir.c_str(), 1);
}

// The package root, found as Cargo finds the manifest: --manifest-path, else CARGO_MANIFEST_DIR
// when set, else the nearest directory holding Cargo.toml at or above the input file's (the
// current directory for standard input). The root found is put in CARGO_MANIFEST_DIR for the
// macros; nothing when the command line is fine.
std::optional<int> settle_package(const Options& o, std::string_view file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (o.manifest_path) {
    // As Cargo's own option: the manifest file itself, which must exist.
    const std::string given(*o.manifest_path);
    const fs::path manifest = given.empty() ? fs::path() : fs::absolute(fs::path(given), ec).lexically_normal();
    if (manifest.filename() != "Cargo.toml") {
      std::string message = "`--manifest-path` takes the path of a Cargo.toml file, not `" + given + "`";
      if (!given.empty() && fs::is_directory(manifest, ec))
        message += "; for the package in that directory pass " + (manifest / "Cargo.toml").string();
      return usage_error(message);
    }
    if (!fs::is_regular_file(manifest, ec))
      return usage_error("`--manifest-path`: " + manifest.string() +
                         (fs::exists(manifest, ec) ? " is not a file" : " does not exist"));
    set_manifest_dir(manifest.parent_path().string());
    return std::nullopt;
  }
  if (std::getenv("CARGO_MANIFEST_DIR") != nullptr) return std::nullopt;
  fs::path start = file == "-" ? fs::current_path(ec) : fs::absolute(fs::path(std::string(file)), ec).parent_path();
  start = start.lexically_normal();
  for (fs::path dir = start;; dir = dir.parent_path()) {
    if (fs::is_regular_file(dir / "Cargo.toml", ec)) {
      set_manifest_dir(dir.string());
      return std::nullopt;
    }
    if (dir == dir.parent_path() || dir.empty()) break;
  }
  g_no_package = "no Cargo.toml in " + start.string() +
                 " or any directory above it, so there is no package root: set CARGO_MANIFEST_DIR to the "
                 "package's directory or pass --manifest-path PATH/Cargo.toml";
  return std::nullopt;
}

// Where a span points: which text (input or --args), its byte range, and the text's lines.
struct Located {
  std::string_view text;
  std::string_view name;
  SourceRange range;
  const LineIndex* lines;
};

// The texts a lex read (the input and the --args text), each indexed once for every report.
struct Sources {
  Sources(std::string_view input, std::string_view input_name, std::string_view args, const SourceMap& map)
      : input(input), input_name(input_name), args(args), map(&map), input_lines(input), args_lines(args) {}

  std::string_view input, input_name, args;
  const SourceMap* map;
  std::size_t args_spans = 0;  // span ids 1..args_spans belong to the --args text
  LineIndex input_lines, args_lines;

  [[nodiscard]] Located locate(SpanId id) const {
    if (id != kCallSite && id <= args_spans)
      return {args, "--args", map->range(id, static_cast<std::uint32_t>(args.size())), &args_lines};
    return {input, input_name, map->range(id, static_cast<std::uint32_t>(input.size())), &input_lines};
  }
};

// The error's message and the source it points at; a plain error points at the invocation, which
// is the whole input unless the caller knows it.
void report(const Error& error, const Sources& sources, SpanId call_start = kCallSite, SpanId call_end = kCallSite) {
  const bool no_package = !g_no_package.empty() && error.message == kNotSetError;
  print_error("error: " + (no_package ? g_no_package : error.message) + "\n");
  if (error.plain && call_start == kCallSite) {
    print_error("  --> " + std::string(sources.input_name) + " (the macro invocation)\n");
    return;
  }
  Located start = sources.locate(error.plain ? call_start : error.start);
  Located end = sources.locate(error.plain ? call_end : error.end);
  if (end.text.data() != start.text.data() || end.range.end < start.range.begin) end = start;
  LineColumn from = start.lines->position(start.range.begin);
  LineColumn to = start.lines->position(end.range.end);
  std::fprintf(stderr, "  --> %.*s:%zu:%zu-%zu:%zu%s\n", static_cast<int>(start.name.size()), start.name.data(),
               from.line, from.column, to.line, to.column, error.plain ? " (the macro invocation)" : "");
  std::string_view covered = start.text.substr(start.range.begin, end.range.end - start.range.begin);
  if (!covered.empty() && covered.back() == '\n') covered.remove_suffix(1);
  std::string gutter;
  for (;;) {  // one gutter per line of the covered text
    const std::size_t eol = covered.find('\n');
    gutter.append("   | ").append(covered.substr(0, eol)).append("\n");
    if (eol == std::string_view::npos) break;
    covered.remove_prefix(eol + 1);
  }
  print_error(gutter);
}

// rustfmt's layout of `code` (items, or one expression when `expression`), or `code` itself
// when formatting is off, rustfmt is not on PATH or it refuses the code.
std::string formatted(std::string code, bool expression, bool format) {
  if (!format) return code;
  // An expression is formatted as the body of a function, then taken out again.
  static constexpr std::string_view kOpen = "fn main() {\n", kClose = "\n}\n";
  std::string input = expression ? std::string(kOpen) + code + std::string(kClose) : code;
  std::optional<std::string> out = run_filter({"rustfmt", "--edition", "2021"}, input);
  if (!out) return code;
  if (!expression) return *out;
  std::string_view body = *out;
  const std::size_t close = body.rfind("}\n");
  if (body.substr(0, kOpen.size()) != kOpen || close == std::string_view::npos || close < kOpen.size()) return code;
  body = body.substr(kOpen.size(), close - kOpen.size());
  std::string dedented;
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t eol = body.find('\n', pos);
    const std::size_t next = eol == std::string_view::npos ? body.size() : eol + 1;
    std::string_view line = body.substr(pos, next - pos);
    if (line.substr(0, 4) == "    ") line.remove_prefix(4);
    dedented += line;
    pos = next;
  }
  return dedented;
}

int expand_one(MacroId id, std::string_view file, const Options& o) {
  std::string source;
  if (std::optional<IoError> failed = read_input(file, source)) {
    report_unreadable(file, *failed);
    return kExitUsage;
  }
  SourceMap map;
  LexOptions options;
  options.map = &map;
  Sources sources(source, file == "-" ? "<stdin>" : file, o.args.value_or(""), map);
  TokenStream args;
  if (id == MacroId::Test) {
    Result<TokenStream> lexed = lex(sources.args, options);
    if (!lexed) {
      sources.args_spans = map.size();
      report(lexed.error(), sources);
      return kExitError;
    }
    args = std::move(lexed).value();
  }
  sources.args_spans = map.size();
  Result<TokenStream> input = lex(source, options);
  if (!input) {
    report(input.error(), sources);
    return kExitError;
  }
  Result<TokenStream> out = expand_macro(id, *input, id == MacroId::Test ? &args : nullptr);
  if (!out) {
    report(out.error(), sources);
    return kExitError;
  }
  const bool expression = id == MacroId::Migrate || id == MacroId::ExpandQuery;
  std::string text = formatted(print_tokens(*out), expression, o.format);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOutput;
}

int expand_whole_file(std::string_view file, const Options& o) {
  std::string source;
  if (std::optional<IoError> failed = read_input(file, source)) {
    if (report_unreadable(file, *failed)) std::fprintf(stderr, "(nor is it a macro name: %s)\n", kMacroNames);
    return kExitUsage;
  }
  SourceMap map;
  LexOptions options;
  options.map = &map;
  Sources sources(source, file == "-" ? "<stdin>" : file, "", map);
  Result<TokenStream> tokens = lex(source, options);
  if (!tokens) {
    report(tokens.error(), sources);
    return kExitError;
  }
  Result<FileExpansion> expansion = expand_file(source, *tokens, map, o.item.value_or(""), o.cfg);
  if (!expansion) {
    report(expansion.error(), sources);
    return kExitError;
  }
  if (o.item && expansion->items_matched == 0) {
    std::fprintf(stderr, "kelp-expand: no struct, enum, union, function or static named `%.*s` in %.*s\n",
                 static_cast<int>(o.item->size()), o.item->data(), static_cast<int>(sources.input_name.size()),
                 sources.input_name.data());
    return kExitUsage;
  }
  for (const ExpansionFailure& f : expansion->errors) report(f.error, sources, f.call_start, f.call_end);
  for (const GatedDerive& g : expansion->gated) {
    const LineColumn at = sources.input_lines.position(g.at);
    print_error("kelp-expand: left alone: " + g.derives + " on `" + g.item + "` (" + std::string(sources.input_name) +
                ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + "), behind #[cfg_attr(" +
                g.predicate + ", ...)]\n");
  }
  if (!expansion->gated.empty())
    std::fputs("kelp-expand: pass --cfg NAME or --features LIST to decide those predicates\n", stderr);
  if (expansion->expanded == 0 && expansion->errors.empty() && expansion->gated.empty())
    std::fprintf(stderr, "kelp-expand: no kelp macro found in %.*s\n", static_cast<int>(sources.input_name.size()),
                 sources.input_name.data());
  std::string text = formatted(std::move(expansion->text), false, o.format);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return expansion->errors.empty() ? kExitOutput : kExitError;
}

int run(int argc, char** argv) {
  Options o;
  if (std::optional<int> done = parse_options(argc, argv, o)) return *done;
  Optional<MacroId> id = macro_by_name(o.positional[0]);
  const std::string_view file = id ? (o.positional.size() > 1 ? o.positional[1] : "-") : o.positional[0];
  if (std::optional<int> done = settle_package(o, file)) return *done;
  if (!id) {
    if (o.positional.size() > 1)
      return usage_error("unknown macro `" + std::string(o.positional[0]) + "`; expected one of " + kMacroNames);
    if (o.args) return usage_error("`--args` goes with the macro name `test`");
    return expand_whole_file(o.positional[0], o);
  }
  if (o.positional.size() > 2) return usage_error("too many arguments");
  if (o.item) return usage_error("`--item` goes with a whole file: leave out the macro name");
  if (o.cfg.decided) return usage_error("`--cfg` and `--features` go with a whole file: leave out the macro name");
  if (o.args && *id != MacroId::Test) return usage_error("`--args` goes with the macro name `test`");
  return expand_one(*id, file, o);
}

}  // namespace kelp::tools::expand_cli

int main(int argc, char** argv) {
  try {
    return kelp::tools::expand_cli::run(argc, argv);
  } catch (const kelp::Panic& panic) {
    using kelp::tools::expand_cli::g_no_package;
    const bool no_package = !g_no_package.empty() && panic.message.starts_with(kelp::tools::expand_cli::kNotSetPanic);
    kelp::tools::expand_cli::print_error("panic: " + (no_package ? g_no_package : panic.message) + "\n");
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "panic: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "panic: internal error: %s\n", e.what());
  }
  return kelp::tools::expand_cli::kExitPanic;
}
