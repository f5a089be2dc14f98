//! What the end-to-end tests (in tests/) share: rows and stored values come from SQLite, each
//! from a private in-memory database.

use kelp::encode::Encode;
use kelp::sqlite::{Sqlite, SqliteConnection, SqliteRow, SqliteValue};
use kelp::Row as _;

/// A private in-memory database.
pub fn connection() -> SqliteConnection {
    SqliteConnection::open_in_memory().expect("an in-memory SQLite database")
}

/// The columns of a one-row `SELECT`: each a name and an SQL expression for its value, such as
/// `Select::new().with("id", "7").with("name", "'ada'").with("extra", "NULL")`.
#[derive(Debug, Clone, Default)]
pub struct Select {
    columns: Vec<(String, String)>,
}

impl Select {
    pub fn new() -> Self {
        Select::default()
    }

    /// Appends a column, or replaces the value of the column of that name.
    pub fn with(mut self, name: &str, sql: &str) -> Self {
        match self.columns.iter_mut().find(|(n, _)| n == name) {
            Some((_, value)) => *value = sql.to_owned(),
            None => self.columns.push((name.to_owned(), sql.to_owned())),
        }
        self
    }

    /// Leaves a column out.
    pub fn without(mut self, name: &str) -> Self {
        self.columns.retain(|(n, _)| n != name);
        self
    }

    /// The SQL text: `SELECT 7 AS "id", 'ada' AS "name"`.
    pub fn sql(&self) -> String {
        let columns: Vec<String> =
            self.columns.iter().map(|(name, value)| format!("{value} AS \"{}\"", name.replace('"', "\"\""))).collect();
        format!("SELECT {}", columns.join(", "))
    }

    /// The row SQLite returns for it.
    pub fn row(&self) -> SqliteRow {
        let sql = self.sql();
        kelp::query(&sql).fetch_one(&connection()).unwrap_or_else(|e| panic!("{sql}: {e}"))
    }
}

/// What SQLite holds for a value bound as an argument: the value of `SELECT ?`, with its
/// storage class.
pub fn stored<'q, T: Encode<'q, Sqlite>>(value: T) -> SqliteValue {
    let row = kelp::query("SELECT ?1 AS v").bind(value).fetch_one(&connection()).expect("SELECT ?");
    SqliteValue::from(row.value_at(0))
}

/// A row of one column `v` holding `value` as SQLite stored it.
pub fn stored_row<'q, T: Encode<'q, Sqlite>>(value: T) -> SqliteRow {
    kelp::query("SELECT ?1 AS v").bind(value).fetch_one(&connection()).expect("SELECT ?")
}

/// Decodes a value as a column read does, without the type check of `Row::try_get`.
pub fn decode<'r, T: kelp::decode::Decode<'r, Sqlite>>(value: &'r SqliteValue) -> Result<T, kelp::error::BoxDynError> {
    T::decode(kelp::sqlite::SqliteValueRef::from(value))
}
