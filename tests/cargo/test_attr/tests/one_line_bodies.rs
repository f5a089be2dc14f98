//! One-line test bodies in both shapes of `#[kelp::test]`, with and without parameters,
//! compiled with every warning an error: the braces the generated code puts around the user's
//! block must not warn as unnecessary (rustc lints only blocks on one line).
#![deny(warnings)]

use kelp::sqlite::{SqliteConnection, SqlitePool};

fn ok() -> kelp::Result<()> { Ok(()) }

#[kelp::test]
async fn plain_single_expression() -> kelp::Result<()> { Ok(()) }

#[kelp::test]
async fn plain_question_mark() -> kelp::Result<()> { ok()?; Ok(()) }

#[kelp::test]
fn plain_statement() { let _ = ok(); }

#[kelp::test]
fn plain_empty() {}

#[kelp::test]
async fn pool_single_expression(_pool: SqlitePool) -> kelp::Result<()> { Ok(()) }

#[kelp::test]
async fn pool_question_mark(_pool: SqlitePool) -> kelp::Result<()> { Ok(ok()?) }

#[kelp::test]
async fn connection_statement(db: SqliteConnection) { assert!(db.path().is_some()); }

#[kelp::test]
async fn connection_expression(db: SqliteConnection) { assert!(db.path().is_some()) }

#[kelp::test]
async fn connection_empty(_db: SqliteConnection) {}
