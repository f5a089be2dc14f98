//! End-to-end tests of `#[kelp::test]` in a package that has a `migrations` directory; the
//! tests are in `tests/`, their fixture files beside them.
