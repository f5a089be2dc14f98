//! Procedural macros of the kelp SQL toolkit: derives that map your types to columns and rows,
//! migrations embedded in your program, tests with a database of their own, and the back end of
//! the checked query macros.
//!
//! You do not depend on this crate directly: the runtime crate `kelp` re-exports every macro
//! (`kelp::Type`, `kelp::FromRow`, `kelp::migrate!`, `#[kelp::test]`, ...), and the code the
//! macros generate names the runtime as `::kelp`, so the runtime must be a dependency of your
//! crate under the name `kelp`. The README's "Use it in your crate" section has the
//! `Cargo.toml` lines, the C++ compiler this crate needs to build, and the Rust versions tested.
//!
//! | Macro | Kind | What it is for |
//! |---|---|---|
//! | [`Type`](derive@Type) | derive | a type usable as a query argument and as a column: its `Encode`, `Decode` and `Type` impls |
//! | [`Encode`](derive@Encode) | derive | a type usable as a query argument |
//! | [`Decode`](derive@Decode) | derive | a type readable from a column |
//! | [`FromRow`](derive@FromRow) | derive | a struct built from a result row, by column name or position |
//! | [`migrate!`](macro@migrate) | function-like | a directory of SQL migrations embedded as a `Migrator` |
//! | [`#[kelp::test]`](macro@test) | attribute | a test with a database of its own, migrated and loaded with SQL fixtures |
//! | [`expand_query!`](macro@expand_query) | function-like | the back end of the checked query macros (`kelp::query!` and friends); with the `sqlite` feature it checks each query against a SQLite database, without it no driver is built in |
//!
//! # A first program
//!
//! Every example in these pages runs as a doc test, on SQLite through the stand-in runtime.
//! Paths in macros are relative to the package root (see [Paths](#paths)); the examples' package
//! keeps its migrations in `doc/migrations`, where yours would usually be `./migrations`.
//!
//! ```
//! use kelp::sqlite::SqliteConnection;
//! use kelp::{FromRow, Type};
//!
//! /// Stored as an INTEGER: `#[repr(i32)]` names the column type.
//! #[derive(Debug, Clone, Copy, PartialEq, Type)]
//! #[repr(i32)]
//! enum Status {
//!     Active = 1,
//!     Suspended = 2,
//! }
//!
//! /// Stored as its one field.
//! #[derive(Debug, Clone, Copy, PartialEq, Type)]
//! #[kelp(transparent)]
//! struct UserId(i64);
//!
//! #[derive(Debug, FromRow)]
//! struct User {
//!     id: UserId,
//!     name: String,
//!     status: Status,
//! }
//!
//! static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!("./doc/migrations");
//!
//! let conn = SqliteConnection::open_in_memory()?;
//! MIGRATOR.run(&conn)?;
//! kelp::query("insert into users (id, name, status) values (?, ?, ?)")
//!     .bind(UserId(7))
//!     .bind("Ada")
//!     .bind(Status::Suspended)
//!     .execute(&conn)?;
//! let user: User = kelp::query_as("select id, name, status from users").fetch_one(&conn)?;
//! assert_eq!((user.id, user.name.as_str(), user.status), (UserId(7), "Ada", Status::Suspended));
//! # Ok::<(), kelp::Error>(())
//! ```
//!
//! # What each derive emits
//!
//! The derives decide the *shape* of the item from its body and its `#[repr(...)]`, and emit
//! these impls for it (the traits are the runtime's `::kelp::encode::Encode`,
//! `::kelp::decode::Decode`, `::kelp::Type` and `::kelp::FromRow`, each generic over the
//! database). This is the package as built with no Cargo feature; the `sqlite` feature (which
//! the runtime's default `sqlite` feature turns on) and the `postgres` feature (which the
//! runtime's `postgres` feature turns on) add to `#[derive(Type)]`, marked below:
//!
//! | Shape | `#[derive(Encode)]` | `#[derive(Decode)]` | `#[derive(Type)]` | `#[derive(FromRow)]` |
//! |---|---|---|---|---|
//! | one-field tuple struct with `#[kelp(transparent)]` | `Encode` (the field's) | `Decode` (the field's) | `Encode`, `Decode`, `Type` | `FromRow`, column 0 |
//! | one-field tuple struct without it | `Encode` | `Decode` | `Encode`, `Decode`; **no `Type`** | `FromRow`, column 0 |
//! | integer-backed enum (`#[repr(i32)]` etc.) | `Encode` (as the integer) | `Decode` (an unknown value is an error) | `Encode`, `Decode`, `Type` | error: enums are not supported |
//! | string-backed enum (no `repr`) | `Encode` (as the variant's string) | **nothing** | `Encode` only: **no `Decode`, no `Type`**; with the `sqlite` feature also `Decode` and `Type` for SQLite, as text; with the `postgres` feature also `Decode` and `Type` for PostgreSQL, as an enum type | error: enums are not supported |
//! | struct with named fields | nothing (the attributes are checked) | nothing | nothing; with the `postgres` feature `Encode`, `Decode` and `Type` for PostgreSQL, as a composite type (not for a generic struct) | `FromRow` by column name |
//! | tuple struct with two or more fields | error | error | error | `FromRow` by column position |
//! | unit struct, union | error | error | error | error |
//!
//! What you add yourself where a cell has less than you need:
//!
//! - **A one-field wrapper read with `try_get`, `query_scalar` or as a `FromRow` field** needs
//!   `Type`: add `#[kelp(transparent)]`. Without it the wrapper has `Encode` and `Decode` but
//!   no `Type`, and the errors (E0277, "the trait bound `UserId: kelp::Type<Sqlite>` is not
//!   satisfied") appear where the value is read, for example at `.fetch_one(&conn)`, not at the
//!   derive.
//! - **A string-backed enum read back from a column** has no `Decode` or `Type` without the
//!   `sqlite` or `postgres` feature (with one, `#[derive(Type)]` reads it back from that
//!   database, on PostgreSQL from an enum type): read the column
//!   as a `String` and convert it, with `#[kelp(try_from = "String")]` on the `FromRow` field and
//!   your own `impl TryFrom<String>` (example under [`Type`](derive@Type)).
//! - **A type with its own `Encode` and `Decode` but no `Type`** is read with
//!   `Row::try_get_unchecked`, which skips the column type check.
//! - **A struct stored in one column** (a record, a list) has no derive outside PostgreSQL (where
//!   the `postgres` feature makes it a composite type): store it as JSON with `#[kelp(json)]` on
//!   the `FromRow` field and `kelp::types::Json` as the argument.
//!
//! Deriving `Type` together with `Encode` or `Decode` on one item emits the impls that `Type`
//! already contains twice, which the compiler rejects (E0119).
//!
//! # Attributes
//!
//! Every key of `#[kelp(...)]`, where it goes, what it does and which derive reads it. Keys are
//! separated by commas (`#[kelp(rename = "n", default)]`) and may be split over several
//! attributes. A value is always a string literal (`rename = "name"`, raw strings allowed).
//!
//! ## On the struct or enum
//!
//! | Key | Values | What it does | Read by |
//! |---|---|---|---|
//! | `transparent` | none | marks a one-field tuple struct as stored as its field: `Type` then emits the `Type` impl (delegating to the field's) | `Type` |
//! | `rename_all = "..."` | `"lowercase"`, `"UPPERCASE"`, `"snake_case"`, `"SCREAMING_SNAKE_CASE"`, `"kebab-case"`, `"camelCase"`, `"PascalCase"` | converts every field name to its column name (`FromRow`), or every variant name to its stored string (string-backed enums) | `FromRow` (named structs), `Encode`/`Type` (string-backed enums) |
//! | `default` | none | a column missing from the row takes that field's value in the struct's `Default::default()`; the struct must implement `Default` | `FromRow` (named structs) |
//! | `type_name = "..."` | any string | with the `postgres` feature, the name (`pg_type.typname`, without a schema) of the PostgreSQL enum or composite type a string-backed enum or named struct is; without it the name is the item's in snake case (`OrderStatus` is `order_status`); otherwise ignored | `Type` (string-backed enums, named structs) |
//! | `no_pg_array` | none | with the `postgres` feature, `Vec<T>` and `&[T]` of the item are not PostgreSQL arrays of its type (no `PgHasArrayType` impl, for one you write yourself); otherwise ignored | `Type` (string-backed enums, named structs) |
//!
//! A key not in this table is an error on the item: "unexpected attribute". A flag given twice
//! is "duplicate attribute", and so is a second `rename_all` or `type_name`.
//!
//! Where the shape forbids a key, the error says so, spanning the item (or the field):
//!
//! | Shape | `transparent` | `#[repr(...)]` | `rename_all` | `rename` on a field or variant |
//! |---|---|---|---|---|
//! | one-field tuple struct | allowed | allowed | "unexpected #[kelp(rename_all = ..)]" | "unexpected #[kelp(rename = ..)]" |
//! | integer-backed enum | "unexpected #[kelp(transparent)]" | required | "unexpected #[kelp(rename_all = ..)]" | "unexpected #[kelp(rename = ..)]" |
//! | string-backed enum | "unexpected #[kelp(transparent)]" | makes it integer-backed | allowed | allowed |
//! | named struct, for `Encode`, `Decode`, `Type` | "unexpected #[kelp(transparent)]" | "unexpected #[repr(..)]" | "unexpected #[kelp(rename_all = ..)]" | "unexpected #[kelp(rename = ..)]" |
//! | named struct, for `FromRow` | ignored | ignored | allowed | allowed |
//!
//! ## `#[repr(...)]`
//!
//! On an enum, the first plain name in `#[repr(...)]` makes it integer-backed and is the type it
//! is stored as: `#[repr(i32)]` stores `Status::Active as i32`. Other items of the list are
//! skipped (`#[repr(align(8))]` names nothing, so the enum stays string-backed), and the name is
//! not checked: `#[repr(C)]` makes the generated code use a type `C`, which the compiler then
//! rejects. A second `#[repr(...)]` naming a type is "duplicate attribute"; a path such as
//! `#[repr(std::primitive::i32)]` is "expected a single identifier in #[repr(..)]".
//!
//! ## On a field (`FromRow`) or a variant (string-backed enums)
//!
//! | Key | Values | What it does | Read by |
//! |---|---|---|---|
//! | `rename = "..."` | any string | the field's column name, or the variant's stored string, exactly as written (`rename_all` does not apply to it) | `FromRow`, `Encode`/`Type` (string-backed enums) |
//! | `default` | none | a missing column gives `Default::default()` for this field (a value that does not decode is still an error) | `FromRow` |
//! | `flatten` | none | the field is built by its own `FromRow` from the same row | `FromRow` |
//! | `try_from = "T"` | a Rust type | the column is read as `T`, then converted with your `TryFrom<T>` for the field's type; a failed conversion is an error naming the column | `FromRow` |
//! | `skip` | none | the field is not read: `Default::default()` | `FromRow` |
//! | `json`, `json(nullable)` | none / `nullable` | the column holds JSON text, read through `kelp::types::Json` (the stand-in runtime's `kelp::json::FromJson` parses it); with `nullable`, the field is an `Option` and a NULL column gives `None` | `FromRow` |
//!
//! Combinations: `try_from` with `flatten` converts what the flattened `FromRow` of `T` built;
//! `try_from` with `json` reads `Json<T>` and converts its value. Errors: `json` with `flatten`
//! is "Cannot use `json` and `flatten` together on the same field"; `try_from` with
//! `json(nullable)` is "Cannot use both try from and json nullable"; `json(x)` with another
//! word is "Unrecognized `json` attribute. Valid values are `json` or `json(nullable)`"; a second
//! `rename` or `try_from` on one field is "duplicate attribute".
//!
//! A tuple struct's `FromRow` reads columns by position and reads no `#[kelp(...)]` attribute
//! at all, on the struct or its fields.
//!
//! ## Keys accepted and ignored
//!
//! Any other key on a field or variant is accepted and ignored, as long as it stands alone
//! (`#[kelp(foo = "x")]` is "expected `,`"). Where the derive reads the keys (a named struct's
//! `FromRow`, a string-backed enum's `Encode` or `Type`) such a key gets a warning at the key,
//! with the nearest known key when one is close:
//!
//! ```text
//! warning: use of deprecated constant `_::unknown_kelp_key`: unknown field key `defualt` is ignored; did you mean `default`?
//!  --> src/models.rs:9:12
//!   |
//! 9 |     #[kelp(defualt)]
//!   |            ^^^^^^^
//! ```
//!
//! The warning comes through rustc's `deprecated` lint (stable Rust has no other way for a
//! derive to warn), so `#[allow(deprecated)]` on the item silences it. `type_name` and
//! `no_pg_array` on the item (without the `postgres` feature, or on other shapes), and the field
//! keys on the shapes that do not read them (see the tables above), are accepted without effect
//! and without warning.
//!
//! # Paths
//!
//! `migrate!`, `#[kelp::test(migrations = "...")]` and the query macros' `source_file` name
//! files and directories relative to the **package root**, the directory of your `Cargo.toml`
//! (Cargo's `CARGO_MANIFEST_DIR`), not to the source file:
//!
//! - write a directory part: `"./migrations"`, `"sql/users.sql"`, `"../shared/migrations"`. A
//!   single name such as `"migrations"` is refused with "paths relative to the current file's
//!   directory are not currently supported": write `"./migrations"`;
//! - an absolute path is refused with "absolute paths will only work on the current machine";
//! - outside Cargo (`CARGO_MANIFEST_DIR` unset) they fail with "CARGO_MANIFEST_DIR is not set;
//!   please use Cargo to build".
//!
//! The fixture files of `#[kelp::test]` are the exception: the compiler finds them, relative to
//! the source file that holds the test (see [`test`](macro@test)).

// How the macros work: each one only moves tokens. The input is encoded into a compact byte form
// (spans stay here, in a table the core refers to by index, index 0 being the call site), the
// C++ core expands it, and the answer is rebuilt into tokens with the spans it names, read in
// place from the core's buffer (`bridge.rs`). The byte form is described in `core/host/wire.h`.

extern crate proc_macro;

mod bridge;

use bridge::{decode, encode};
use proc_macro::{Span, TokenStream};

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

/// The back end of the checked query macros: `kelp::query!`, `query_as!`, `query_scalar!`,
/// `query_file!`, ... forward their arguments here as `key = value` entries. You do not call it
/// yourself.
///
/// With the `sqlite` feature (turned on by the runtime's default `sqlite` feature), a query whose
/// data source is a SQLite database (`DATABASE_URL=sqlite://app.db`) or offline data prepared
/// for one is checked and typed by the SQLite driver: see the README's "Checked queries on
/// SQLite". Without a driver every invocation ends in a compile error. It reads the invocation, the SQL (inline, or from a file relative to the package root, see
/// [Paths](../kelp_macros/index.html#paths)), and the settings `DATABASE_URL` and
/// `KELP_OFFLINE` (from the compiler's environment, else from one `.env` file), then looks for
/// the query's data source:
///
/// - with `DATABASE_URL` set and `KELP_OFFLINE` not true, it parses the URL and fails with an
///   error naming the URL's scheme when no driver serves it ("relative URL without a
///   base" when the value has no scheme: write `sqlite://app.db`, not `app.db`);
/// - otherwise it looks for the query's offline data (`query-<hash>.json`) in `KELP_OFFLINE_DIR`,
///   the package's `.kelp/` and the workspace's `.kelp/`; found, the driver the data was
///   prepared for expands it (or, without that driver, it fails naming it); not found, it fails with "set `DATABASE_URL` to use query macros
///   online, or run `cargo kelp prepare` to update the query cache".
///
/// The input errors (an unknown key, two `record` keys, a missing `source`, a query file that
/// cannot be read) point at the offending tokens.
///
/// ```compile_fail
/// // Ends with "set `DATABASE_URL` to use query macros online, ...": no database is named
/// // and there is no offline data for this query.
/// let _ = kelp::query!("select 1");
/// ```
///
/// Entries (all but `source` or `source_file` optional, in any order):
///
/// | Key | Value |
/// |---|---|
/// | `source` | the SQL: string literals joined by `+` |
/// | `source_file` | a string literal: a file relative to the package root |
/// | `args` | `[expr, ...]`: the query's arguments |
/// | `record` | a type: the row type of `query_as!` |
/// | `scalar` | `_`: a single-column query |
/// | `checked` | `true` or `false` |
#[proc_macro]
pub fn expand_query(input: TokenStream) -> TokenStream {
    call(macro_id::EXPAND_QUERY, input, None)
}

/// Makes a type usable as a query argument: `impl<'q, DB> ::kelp::encode::Encode<'q, DB>`, for
/// every database, delegating to a type the database already encodes.
///
/// | Shape | Encoded as |
/// |---|---|
/// | one-field tuple struct | its field |
/// | integer-backed enum (`#[repr(i16)]`, ...) | `self as i16` |
/// | string-backed enum (no `repr`) | the variant's name, converted by `rename_all`, or its `rename` |
/// | struct with named fields | nothing is emitted (the attributes are checked) |
///
/// [`Type`](derive@Type) emits this impl too; derive `Encode` alone for a type that is only
/// ever written. Keys: see [Attributes](../kelp_macros/index.html#attributes).
///
/// ```
/// use kelp::sqlite::SqliteConnection;
/// use kelp::Row as _;
///
/// #[derive(kelp::Encode)]
/// struct Celsius(f64);
///
/// #[derive(kelp::Encode)]
/// #[kelp(rename_all = "kebab-case")]
/// enum Unit {
///     DegreesCelsius,
///     #[kelp(rename = "K")]
///     Kelvin,
/// }
///
/// let conn = SqliteConnection::open_in_memory()?;
/// let row = kelp::query("select ?, ?, ?")
///     .bind(Celsius(21.5))
///     .bind(Unit::DegreesCelsius)
///     .bind(Unit::Kelvin)
///     .fetch_one(&conn)?;
/// assert_eq!(row.try_get::<f64, _>(0)?, 21.5);
/// assert_eq!(row.try_get::<String, _>(1)?, "degrees-celsius");
/// assert_eq!(row.try_get::<String, _>(2)?, "K");
/// # Ok::<(), kelp::Error>(())
/// ```
///
/// A struct with two fields has no single value to delegate to:
///
/// ```compile_fail
/// #[derive(kelp::Encode)] // error: structs with zero or more than one unnamed field are not supported
/// struct Point(f64, f64);
/// ```
#[proc_macro_derive(Encode, attributes(kelp))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    call(macro_id::ENCODE, input, None)
}

/// Makes a type readable from a column: `impl<'r, DB> ::kelp::decode::Decode<'r, DB>`, for
/// every database, decoding a type the database already knows and converting it.
///
/// | Shape | Decoded from |
/// |---|---|
/// | one-field tuple struct | its field's type, then wrapped |
/// | integer-backed enum (`#[repr(i64)]`, ...) | the integer, matched against the variants; another value is the error "invalid value 3 for enum Priority" |
/// | string-backed enum (no `repr`) | nothing is emitted: read a `String` and convert it (`#[kelp(try_from = "String")]` on a `FromRow` field) |
/// | struct with named fields | nothing is emitted |
///
/// `Decode` alone gives no `Type`, which `try_get`, `query_scalar` and `FromRow` fields also
/// need to check the column's type: derive [`Type`](derive@Type) (with `#[kelp(transparent)]`
/// for a wrapper) to get all three, or read with `Row::try_get_unchecked`.
///
/// ```
/// use kelp::sqlite::SqliteConnection;
/// use kelp::Row as _;
///
/// #[derive(Debug, PartialEq, kelp::Encode, kelp::Decode)]
/// #[repr(i64)]
/// enum Priority {
///     Low = 1,
///     High = 10,
/// }
///
/// let conn = SqliteConnection::open_in_memory()?;
/// let row = kelp::query("select ? as p, 3 as three").bind(Priority::High).fetch_one(&conn)?;
/// assert_eq!(row.try_get_unchecked::<Priority, _>("p")?, Priority::High);
/// let wrong = row.try_get_unchecked::<Priority, _>("three").unwrap_err();
/// assert!(wrong.to_string().contains("invalid value 3 for enum Priority"), "{wrong}");
/// # Ok::<(), kelp::Error>(())
/// ```
///
/// An integer-backed enum needs `#[repr(...)]` only to be one; with renamed variants it is an
/// error, since its variants are stored as numbers:
///
/// ```compile_fail
/// #[derive(kelp::Decode)]
/// #[repr(i32)]
/// enum Level {
///     #[kelp(rename = "low")] // error: unexpected #[kelp(rename = ..)]
///     Low = 1,
/// }
/// ```
#[proc_macro_derive(Decode, attributes(kelp))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    call(macro_id::DECODE, input, None)
}

/// Makes a type usable both as a query argument and as a column: the impls of
/// [`Encode`](derive@Encode) and [`Decode`](derive@Decode), and `impl<DB> ::kelp::Type<DB>`,
/// which names the database type (that of the wrapped field or of the `repr` integer).
///
/// What it emits depends on the shape (see
/// [What each derive emits](../kelp_macros/index.html#what-each-derive-emits)):
///
/// | Shape | Impls |
/// |---|---|
/// | one-field tuple struct with `#[kelp(transparent)]` | `Encode`, `Decode`, `Type` |
/// | one-field tuple struct without it | `Encode`, `Decode` (no `Type`) |
/// | integer-backed enum (`#[repr(i32)]`, ...) | `Encode`, `Decode`, `Type` |
/// | string-backed enum (no `repr`) | `Encode` only |
/// | struct with named fields | none |
///
/// Do not derive `Encode` or `Decode` next to it: a second impl is rejected (E0119). Keys:
/// `transparent`, `rename_all` and, on variants, `rename` (see
/// [Attributes](../kelp_macros/index.html#attributes)).
///
/// ```
/// use kelp::sqlite::SqliteConnection;
/// use kelp::{FromRow, Type};
///
/// #[derive(Debug, Clone, Copy, PartialEq, Type)]
/// #[kelp(transparent)]
/// struct UserId(i64);
///
/// #[derive(Debug, Clone, Copy, PartialEq, Type)]
/// #[repr(i32)]
/// enum Status {
///     Active = 1,
///     Suspended = 2,
/// }
///
/// /// Written as "free_tier" or "pro"; read back through `TryFrom<String>` below.
/// #[derive(Debug, Clone, Copy, PartialEq, Type)]
/// #[kelp(rename_all = "snake_case")]
/// enum Plan {
///     FreeTier,
///     #[kelp(rename = "pro")]
///     Professional,
/// }
///
/// impl TryFrom<String> for Plan {
///     type Error = String;
///     fn try_from(s: String) -> Result<Self, String> {
///         match s.as_str() {
///             "free_tier" => Ok(Plan::FreeTier),
///             "pro" => Ok(Plan::Professional),
///             _ => Err(format!("unknown plan {s:?}")),
///         }
///     }
/// }
///
/// #[derive(Debug, FromRow)]
/// struct User {
///     id: UserId,
///     status: Status,
///     #[kelp(try_from = "String")]
///     plan: Plan,
/// }
///
/// let conn = SqliteConnection::open_in_memory()?;
/// conn.execute_batch("create table users (id integer, status integer, plan text)")?;
/// kelp::query("insert into users values (?, ?, ?)")
///     .bind(UserId(1))
///     .bind(Status::Active)
///     .bind(Plan::Professional)
///     .execute(&conn)?;
/// let id: UserId = kelp::query_scalar("select id from users").fetch_one(&conn)?;
/// let user: User = kelp::query_as("select * from users").fetch_one(&conn)?;
/// assert_eq!((id, user.status, user.plan), (UserId(1), Status::Active, Plan::Professional));
/// # Ok::<(), kelp::Error>(())
/// ```
///
/// Without `#[kelp(transparent)]` a wrapper has no `Type`, and the error (E0277, "the trait
/// bound `UserId: kelp::Type<Sqlite>` is not satisfied") appears where the value is read:
///
/// ```compile_fail,E0277
/// # use kelp::sqlite::SqliteConnection;
/// #[derive(kelp::Type)]
/// struct UserId(i64);
///
/// # let conn = SqliteConnection::open_in_memory()?;
/// let id: UserId = kelp::query_scalar("select 1").fetch_one(&conn)?;
/// # Ok::<(), kelp::Error>(())
/// ```
#[proc_macro_derive(Type, attributes(kelp))]
pub fn derive_type(input: TokenStream) -> TokenStream {
    call(macro_id::TYPE, input, None)
}

/// Builds a struct from one result row: `impl<'a, R: ::kelp::Row> ::kelp::FromRow<'a, R>`, for
/// every database's rows. A struct with named fields reads each field from the column of its
/// name; a tuple struct reads field 0 from column 0, field 1 from column 1, and so on.
///
/// Each field's type needs `Decode` and `Type` for the database (the basic types have them; for
/// your own, see [`Type`](derive@Type)). On a named struct, these keys change how fields are
/// read (all of them in [Attributes](../kelp_macros/index.html#attributes)):
///
/// | Key | On | Effect |
/// |---|---|---|
/// | `rename_all = "camelCase"` (and six more) | struct | column names converted from the field names |
/// | `default` | struct | missing columns take the struct's `Default` value for that field |
/// | `rename = "col"` | field | the column's name |
/// | `default` | field | a missing column gives `Default::default()` |
/// | `flatten` | field | the field's own `FromRow`, from the same row |
/// | `try_from = "T"` | field | read as `T`, converted with `TryFrom<T>` |
/// | `skip` | field | not read: `Default::default()` |
/// | `json`, `json(nullable)` | field | a JSON text column |
///
/// ```
/// use kelp::sqlite::SqliteConnection;
/// use kelp::FromRow;
///
/// #[derive(Debug, FromRow)]
/// #[kelp(rename_all = "camelCase")]
/// struct Address {
///     street_name: String,
///     city: String,
/// }
///
/// #[derive(Debug, FromRow)]
/// struct Shop {
///     #[kelp(rename = "shop_name")]
///     name: String,
///     #[kelp(try_from = "i64")]
///     discount: u8,
///     #[kelp(flatten)]
///     address: Address,
///     #[kelp(default)]
///     rating: i64,
///     #[kelp(skip)]
///     visits: u32,
/// }
///
/// let conn = SqliteConnection::open_in_memory()?;
/// let sql = r#"select 'Corner Books' as shop_name, 15 as discount, 'Elm Row' as "streetName", 'Leith' as city"#;
/// let shop: Shop = kelp::query_as(sql).fetch_one(&conn)?;
/// assert_eq!((shop.name.as_str(), shop.discount, shop.address.city.as_str()), ("Corner Books", 15, "Leith"));
/// assert_eq!((shop.rating, shop.visits), (0, 0)); // no `rating` column; `visits` is skipped
///
/// // A tuple struct reads by position.
/// #[derive(FromRow)]
/// struct Pair(i64, String);
/// let Pair(n, s) = kelp::query_as("select 1, 'one'").fetch_one(&conn)?;
/// assert_eq!((n, s.as_str()), (1, "one"));
/// # Ok::<(), kelp::Error>(())
/// ```
///
/// A column that is missing fails at run time with "no column found for name: ...", unless the
/// field (or the struct) has `default`; a misspelt key such as `#[kelp(defualt)]` is ignored
/// with a warning at the key. Enums have no rows:
///
/// ```compile_fail
/// #[derive(kelp::FromRow)] // error: enums are not supported
/// enum Shape {
///     Circle,
/// }
/// ```
#[proc_macro_derive(FromRow, attributes(kelp))]
pub fn derive_from_row(input: TokenStream) -> TokenStream {
    call(macro_id::FROM_ROW, input, None)
}

/// Embeds a directory of SQL migrations in your program, as a `::kelp::migrate::Migrator`
/// value: `migrate!("./migrations")`. The directory is relative to the package root (see
/// [Paths](../kelp_macros/index.html#paths)).
///
/// Each file `<version>_<description>.sql` is one migration: the version is a signed 64-bit
/// integer (`1`, `20240105120000`), underscores in the description read as spaces. A pair
/// `<version>_<description>.up.sql` / `.down.sql` is a reversible migration (the down file is
/// what `undo` runs). A file that begins with `-- no-transaction` runs outside a transaction.
/// Files without an underscore or not ending in `.sql`, and subdirectories, are skipped; a file
/// that looks like a migration but has no integer version fails the build: "error parsing
/// migration filename "x_init.sql"; expected integer version prefix (e.g. `01_foo.sql`)".
///
/// The SQL is included with `include_str!`, so editing a migration rebuilds your program. A
/// file *added* to the directory is seen on the next build that expands the macro again: add a
/// build script with `println!("cargo:rerun-if-changed=migrations");` to have Cargo do that.
///
/// ```
/// use kelp::migrate::Migrator;
/// use kelp::sqlite::SqliteConnection;
///
/// static MIGRATOR: Migrator = kelp::migrate!("./doc/migrations");
///
/// // doc/migrations: 1_users.sql, 2_posts.up.sql, 2_posts.down.sql
/// assert_eq!(MIGRATOR.versions(), [1, 2]);
/// assert_eq!(MIGRATOR.iter().filter(|m| m.description == "posts").count(), 2);
///
/// let conn = SqliteConnection::open_in_memory()?;
/// MIGRATOR.run(&conn)?; // applies what is not applied yet, each in a transaction
/// let tables: Vec<String> =
///     kelp::query_scalar("select name from sqlite_master where type = 'table' order by name").fetch_all(&conn)?;
/// assert_eq!(tables, ["_kelp_migrations", "posts", "users"]);
/// MIGRATOR.undo(&conn, 1)?; // reverts the migrations above version 1, with their down files
/// # Ok::<(), kelp::Error>(())
/// ```
///
/// A directory written without a directory part is refused:
///
/// ```compile_fail
/// // error: paths relative to the current file's directory are not currently supported
/// static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!("migrations");
/// # fn main() {}
/// ```
///
/// A directory that does not exist ends with "error canonicalizing migration directory
/// .../migrations: No such file or directory (os error 2)".
#[proc_macro]
pub fn migrate(input: TokenStream) -> TokenStream {
    call(macro_id::MIGRATE, input, None)
}

/// Makes a function a test, run on the runtime's test support: `#[kelp::test]` in place of
/// `#[test]`, on a plain or an `async` function.
///
/// A function **without parameters** is an ordinary test whose body (an `async` one too) runs
/// to completion on `kelp::test_block_on`; it takes no arguments.
///
/// A function **with parameters** gets a database of its own: the runtime creates an empty
/// SQLite database for the test, applies the migrations and then the fixtures, and passes what
/// the parameters ask for (a `SqliteConnection`, or a `SqlitePool`); the database is removed when
/// the test ends. Its arguments:
///
/// | Argument | Effect |
/// |---|---|
/// | none | the package's `./migrations` directory is applied when it exists |
/// | `migrations = "./db/migrations"` | that directory (relative to the package root) is applied |
/// | `migrations = false` | no migrations |
/// | `migrator = "crate::db::MIGRATOR"` | your own `Migrator` value, named by its path |
/// | `fixtures("users", "posts")` | `fixtures/users.sql` and `fixtures/posts.sql`, beside the test's source file, applied in order |
/// | `fixtures("../sql/users.sql")` | files named by a path with a directory part (relative to the test's source file); each must end in `.sql` |
/// | `fixtures(path = "fx", scripts("users", "posts"))` | `fx/users.sql` and `fx/posts.sql` |
///
/// Fixture files are included by the compiler with `include_str!`, relative to the source file
/// that holds the test, like `include_str!` always is; a missing one is an error there.
///
/// ```
/// use kelp::sqlite::SqliteConnection;
///
/// #[kelp::test]
/// async fn plain() {
///     assert_eq!(1 + 1, 2);
/// }
///
/// #[kelp::test(migrations = "./doc/migrations")]
/// async fn users_start_empty(db: SqliteConnection) -> kelp::Result<()> {
///     let n: i64 = kelp::query_scalar("select count(*) from users").fetch_one(&db)?;
///     assert_eq!(n, 0);
///     Ok(())
/// }
/// # fn main() {}
/// ```
///
/// (A doc test is compiled as a program, not as a test, so the two tests above are expanded
/// and checked but not run here; `cargo test` runs them in your crate.)
///
/// Arguments need parameters, since they describe the database the runtime makes:
///
/// ```compile_fail
/// // error: control attributes are not allowed unless automatic test DB management is used; see docs
/// #[kelp::test(migrations = false)]
/// fn no_database() {}
/// # fn main() {}
/// ```
///
/// "See docs" is this page: give the function a parameter (`db: SqliteConnection`) to have a
/// database, or drop the arguments. Other errors: "`migrations = true` is redundant" (leave
/// it out), "cannot have more than one `migrations` or `migrator` arg", "expected only relative
/// path fixtures" and "expected only explicit path fixtures" (one `fixtures(...)` holds names
/// or paths, not both: use two), "expected explicit path fixtures to have `.sql` extension".
#[proc_macro_attribute]
pub fn test(args: TokenStream, input: TokenStream) -> TokenStream {
    call(macro_id::TEST, input, Some(args))
}

fn call(macro_id: u32, input: TokenStream, args: Option<TokenStream>) -> TokenStream {
    let mut spans = Vec::with_capacity(256);
    spans.push(Span::call_site());
    let input_bytes = encode(input, &mut spans);
    let args_bytes = match args {
        // a match rather than `map` with a closure: one generic instantiation less to compile
        Some(a) => Some(encode(a, &mut spans)),
        None => None,
    };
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
