//! The checked query macros. Each forwards its arguments to `expand_query!` as `key = value`
//! entries: the SQL as `source = $query` (an `expr` fragment, which reaches the back end inside
//! an invisible group) or `source_file = $path`, the arguments as `args = [...]`.

/// Checked query.
#[macro_export]
macro_rules! query {
    ($query:expr) => {
        $crate::expand_query!(source = $query)
    };
    ($query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(source = $query, args = [$($args),*])
    };
}

/// Query whose SQL is not checked against the database.
#[macro_export]
macro_rules! query_unchecked {
    ($query:expr) => {
        $crate::expand_query!(source = $query, checked = false)
    };
    ($query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(source = $query, args = [$($args),*], checked = false)
    };
}

/// Checked query mapped onto an explicit record type.
#[macro_export]
macro_rules! query_as {
    ($out_struct:path, $query:expr) => {
        $crate::expand_query!(record = $out_struct, source = $query)
    };
    ($out_struct:path, $query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(record = $out_struct, source = $query, args = [$($args),*])
    };
}

/// Checked query returning a single column.
#[macro_export]
macro_rules! query_scalar {
    ($query:expr) => {
        $crate::expand_query!(scalar = _, source = $query)
    };
    ($query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(scalar = _, source = $query, args = [$($args),*])
    };
}

/// Checked query whose SQL text is read from a file of the package.
#[macro_export]
macro_rules! query_file {
    ($path:literal) => {
        $crate::expand_query!(source_file = $path)
    };
    ($path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(source_file = $path, args = [$($args),*])
    };
}

/// Checked query from a file, mapped onto an explicit record type.
#[macro_export]
macro_rules! query_file_as {
    ($out_struct:path, $path:literal) => {
        $crate::expand_query!(record = $out_struct, source_file = $path)
    };
    ($out_struct:path, $path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(record = $out_struct, source_file = $path, args = [$($args),*])
    };
}

/// Checked query from a file, returning a single column.
#[macro_export]
macro_rules! query_file_scalar {
    ($path:literal) => {
        $crate::expand_query!(scalar = _, source_file = $path)
    };
    ($path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(scalar = _, source_file = $path, args = [$($args),*])
    };
}

/// `query_as!` whose argument types are not checked.
#[macro_export]
macro_rules! query_as_unchecked {
    ($out_struct:path, $query:expr) => {
        $crate::expand_query!(record = $out_struct, source = $query, checked = false)
    };
    ($out_struct:path, $query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(record = $out_struct, source = $query, args = [$($args),*], checked = false)
    };
}

/// `query_scalar!` whose argument types are not checked.
#[macro_export]
macro_rules! query_scalar_unchecked {
    ($query:expr) => {
        $crate::expand_query!(scalar = _, source = $query, checked = false)
    };
    ($query:expr, $($args:expr),* $(,)?) => {
        $crate::expand_query!(scalar = _, source = $query, args = [$($args),*], checked = false)
    };
}

/// `query_file!` whose argument types are not checked.
#[macro_export]
macro_rules! query_file_unchecked {
    ($path:literal) => {
        $crate::expand_query!(source_file = $path, checked = false)
    };
    ($path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(source_file = $path, args = [$($args),*], checked = false)
    };
}

/// `query_file_as!` whose argument types are not checked.
#[macro_export]
macro_rules! query_file_as_unchecked {
    ($out_struct:path, $path:literal) => {
        $crate::expand_query!(record = $out_struct, source_file = $path, checked = false)
    };
    ($out_struct:path, $path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(record = $out_struct, source_file = $path, args = [$($args),*], checked = false)
    };
}

/// `query_file_scalar!` whose argument types are not checked.
#[macro_export]
macro_rules! query_file_scalar_unchecked {
    ($path:literal) => {
        $crate::expand_query!(scalar = _, source_file = $path, checked = false)
    };
    ($path:literal, $($args:expr),* $(,)?) => {
        $crate::expand_query!(scalar = _, source_file = $path, args = [$($args),*], checked = false)
    };
}
