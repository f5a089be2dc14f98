//! End-to-end tests of `#[kelp::test]` in a package without a `migrations` directory; the
//! tests are in `tests/`.
