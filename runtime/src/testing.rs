//! Test support behind `#[kelp::test]`: the test arguments and the runner of tests whose
//! parameters the runtime supplies.

use std::future::Future;

use crate::migrate::Migrator;

/// One SQL fixture file embedded in a test.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct TestFixture {
    pub path: &'static str,
    pub contents: &'static str,
}

/// What a test with runtime-supplied parameters was given: its name, migrator and fixtures.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TestArgs {
    pub test_path: &'static str,
    pub migrator: Option<Migrator>,
    pub fixtures: Vec<TestFixture>,
}

impl TestArgs {
    pub fn new(test_path: &'static str) -> Self {
        TestArgs { test_path, migrator: None, fixtures: Vec::new() }
    }

    pub fn migrator(&mut self, migrator: &Migrator) {
        self.migrator = Some(migrator.clone());
    }

    pub fn fixtures(&mut self, fixtures: &[TestFixture]) {
        self.fixtures = fixtures.to_vec();
    }
}

/// A value a test function can take as a parameter; built from the test's arguments.
///
/// In this stand-in the "test database" is simply what the test was set up with, so tests can
/// check what `#[kelp::test]` embedded.
pub trait FromTestArgs: Sized {
    fn from_test_args(args: &TestArgs) -> Self;
}

impl FromTestArgs for TestArgs {
    fn from_test_args(args: &TestArgs) -> Self {
        args.clone()
    }
}

/// The stand-in for the test database a test is given: it holds what the test was set up with
/// (its path, migrator and fixtures), so a test can check what `#[kelp::test]` embedded.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct TestDb {
    args: TestArgs,
}

impl TestDb {
    /// The test's full path, `module::name`.
    pub fn test_path(&self) -> &'static str {
        self.args.test_path
    }

    /// The migrations the test database would be migrated with.
    pub fn migrator(&self) -> Option<&Migrator> {
        self.args.migrator.as_ref()
    }

    /// The fixtures the test database would be loaded with, in order.
    pub fn fixtures(&self) -> &[TestFixture] {
        &self.args.fixtures
    }
}

impl FromTestArgs for TestDb {
    fn from_test_args(args: &TestArgs) -> Self {
        TestDb { args: args.clone() }
    }
}

/// The migrator a test was given, if any.
impl FromTestArgs for Option<Migrator> {
    fn from_test_args(args: &TestArgs) -> Self {
        args.migrator.clone()
    }
}

/// The fixtures a test was given, in order.
impl FromTestArgs for Vec<TestFixture> {
    fn from_test_args(args: &TestArgs) -> Self {
        args.fixtures.clone()
    }
}

/// A test function, seen as an `async fn` of parameters the runtime supplies.
pub trait TestFn {
    type Output;

    fn run_test(self, args: TestArgs) -> Self::Output;
}

impl<A, Fut> TestFn for fn(A) -> Fut
where
    A: FromTestArgs,
    Fut: Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        crate::test_block_on(self(A::from_test_args(&args)))
    }
}

impl<A, B, Fut> TestFn for fn(A, B) -> Fut
where
    A: FromTestArgs,
    B: FromTestArgs,
    Fut: Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        crate::test_block_on(self(A::from_test_args(&args), B::from_test_args(&args)))
    }
}

impl<A, B, C, Fut> TestFn for fn(A, B, C) -> Fut
where
    A: FromTestArgs,
    B: FromTestArgs,
    C: FromTestArgs,
    Fut: Future,
{
    type Output = Fut::Output;

    fn run_test(self, args: TestArgs) -> Self::Output {
        crate::test_block_on(self(
            A::from_test_args(&args),
            B::from_test_args(&args),
            C::from_test_args(&args),
        ))
    }
}
