//! Shared fixtures of the end-to-end tests live in tests/; this library is intentionally empty.
