//! Queries with bound arguments: SQL text and values travel apart, so a value never changes what
//! the SQL does. Placeholders are `$1`, `$2`, ...

use std::marker::PhantomData;

use tokio_postgres::types::ToSql;

use super::connection::{Executor, PgRow};
use super::{ArgumentFor, PgArguments, PgValue, Postgres};
use crate::decode::Decode;
use crate::encode::{Encode, IsNull};
use crate::error::{BoxDynError, Error, Result};
use crate::from_row::FromRow;
use crate::row::Row;
use crate::types::Type;

/// A query returning rows as `PgRow`s; built by `kelp::postgres::query`.
#[must_use = "a query does nothing until it is executed or fetched"]
pub struct Query<'q> {
    sql: &'q str,
    arguments: PgArguments<'q>,
    error: Option<BoxDynError>,
}

/// A query whose rows are built into `O` with its `FromRow`.
#[must_use = "a query does nothing until it is fetched"]
pub struct QueryAs<'q, O> {
    inner: Query<'q>,
    output: PhantomData<fn() -> O>,
}

/// A query whose rows are each one value, the first column, read as `O`.
#[must_use = "a query does nothing until it is fetched"]
pub struct QueryScalar<'q, O> {
    inner: QueryAs<'q, (O,)>,
}

/// A query whose rows are each read by a function: what the checked query macros expand to.
#[must_use = "a query does nothing until it is executed or fetched"]
pub struct QueryWith<'q, O> {
    inner: Query<'q>,
    map: fn(&PgRow) -> Result<O>,
}

/// A query of SQL text with `$N` placeholders for its arguments: one statement.
pub fn query(sql: &str) -> Query<'_> {
    Query { sql, arguments: PgArguments::default(), error: None }
}

/// A query whose rows are read into `O`.
pub fn query_as<O>(sql: &str) -> QueryAs<'_, O>
where
    O: for<'r> FromRow<'r, PgRow>,
{
    QueryAs { inner: query(sql), output: PhantomData }
}

/// A query whose rows are single values of type `O`.
pub fn query_scalar<O>(sql: &str) -> QueryScalar<'_, O>
where
    O: for<'r> Decode<'r, Postgres> + Type<Postgres>,
{
    QueryScalar { inner: QueryAs { inner: query(sql), output: PhantomData } }
}

/// A query whose rows are read by `map`.
pub fn query_with<O>(sql: &str, map: fn(&PgRow) -> Result<O>) -> QueryWith<'_, O> {
    QueryWith { inner: query(sql), map }
}

impl<'q> Query<'q> {
    /// Binds the next argument. An encoding error is kept and returned when the query runs.
    pub fn bind<T: Encode<'q, Postgres>>(mut self, value: T) -> Self {
        if self.error.is_none() {
            if let Err(e) = self.push(value) {
                self.error = Some(e);
            }
        }
        self
    }

    // One argument is exactly one value; an encoder that reports NULL binds NULL.
    fn push<T: Encode<'q, Postgres>>(&mut self, value: T) -> Result<(), BoxDynError> {
        let before = self.arguments.len();
        let is_null = value.encode(&mut self.arguments)?;
        let written = self.arguments.len() - before;
        if written != 1 {
            self.arguments.truncate(before);
            return Err(format!(
                "the encoder of `{}` wrote {written} values; an argument is one value",
                std::any::type_name::<T>()
            )
            .into());
        }
        if is_null == IsNull::Yes {
            self.arguments.truncate(before);
            self.arguments.push(PgValue::Null);
        }
        Ok(())
    }

    fn run<T>(
        self,
        executor: impl Executor,
        f: impl FnOnce(&super::PgConnection, &tokio_postgres::Statement, &[&(dyn ToSql + Sync)]) -> Result<T>,
    ) -> Result<T> {
        if let Some(e) = self.error {
            return Err(Error::Encode(e));
        }
        let Query { sql, arguments, .. } = self;
        executor.with_connection(|conn| {
            let statement = conn.block_on(conn.client().prepare(sql))?;
            let params: Vec<&(dyn ToSql + Sync)> = arguments.values.iter().map(|v| v as &(dyn ToSql + Sync)).collect();
            f(conn, &statement, &params)
        })
    }

    /// Runs the statement; the number of rows it changed.
    pub fn execute(self, executor: impl Executor) -> Result<u64> {
        self.run(executor, |conn, statement, params| conn.block_on(conn.client().execute(statement, params)))
    }

    /// Every row, in order.
    pub fn fetch_all(self, executor: impl Executor) -> Result<Vec<PgRow>> {
        self.run(executor, |conn, statement, params| {
            let rows = conn.block_on(conn.client().query(statement, params))?;
            let columns = PgRow::columns_of(statement);
            rows.iter().map(|row| PgRow::read(&columns, row)).collect()
        })
    }

    /// The first row, if any.
    pub fn fetch_optional(self, executor: impl Executor) -> Result<Option<PgRow>> {
        Ok(self.fetch_all(executor)?.into_iter().next())
    }

    /// The first row; `Error::RowNotFound` when there is none.
    pub fn fetch_one(self, executor: impl Executor) -> Result<PgRow> {
        self.fetch_optional(executor)?.ok_or(Error::RowNotFound)
    }
}

impl<'q, O> QueryAs<'q, O>
where
    O: for<'r> FromRow<'r, PgRow>,
{
    /// Binds the next argument.
    pub fn bind<T: Encode<'q, Postgres>>(self, value: T) -> Self {
        QueryAs { inner: self.inner.bind(value), output: PhantomData }
    }

    /// Every row, built into `O`; the first row that does not build is the error.
    pub fn fetch_all(self, executor: impl Executor) -> Result<Vec<O>> {
        self.inner.fetch_all(executor)?.iter().map(O::from_row).collect()
    }

    /// The first row, if any.
    pub fn fetch_optional(self, executor: impl Executor) -> Result<Option<O>> {
        self.inner.fetch_optional(executor)?.as_ref().map(O::from_row).transpose()
    }

    /// The first row; `Error::RowNotFound` when there is none.
    pub fn fetch_one(self, executor: impl Executor) -> Result<O> {
        O::from_row(&self.inner.fetch_one(executor)?)
    }
}

impl<'q, O> QueryScalar<'q, O>
where
    O: for<'r> Decode<'r, Postgres> + Type<Postgres>,
{
    /// Binds the next argument.
    pub fn bind<T: Encode<'q, Postgres>>(self, value: T) -> Self {
        QueryScalar { inner: self.inner.bind(value) }
    }

    /// The first column of every row.
    pub fn fetch_all(self, executor: impl Executor) -> Result<Vec<O>> {
        Ok(self.inner.fetch_all(executor)?.into_iter().map(|(v,)| v).collect())
    }

    /// The first column of the first row, if any.
    pub fn fetch_optional(self, executor: impl Executor) -> Result<Option<O>> {
        Ok(self.inner.fetch_optional(executor)?.map(|(v,)| v))
    }

    /// The first column of the first row; `Error::RowNotFound` when there is none.
    pub fn fetch_one(self, executor: impl Executor) -> Result<O> {
        Ok(self.inner.fetch_one(executor)?.0)
    }
}

impl<'q, O> QueryWith<'q, O> {
    /// Binds the next argument.
    pub fn bind<T: Encode<'q, Postgres>>(self, value: T) -> Self {
        QueryWith { inner: self.inner.bind(value), map: self.map }
    }

    /// Binds the next argument, whose type must also have a PostgreSQL type (`Type<Postgres>`).
    pub fn bind_checked<T: Encode<'q, Postgres> + Type<Postgres>>(self, value: T) -> Self {
        self.bind(value)
    }

    /// Binds the next argument to a parameter whose type maps to the Rust type `P`: the value
    /// must be one that `P`'s parameter takes (`ArgumentFor<P>`). The value's type is an
    /// `impl` argument, not a named one, so that rustc blames the value when it is not one.
    pub fn bind_as<P>(self, value: impl Encode<'q, Postgres> + Type<Postgres> + ArgumentFor<P>) -> Self {
        self.bind(value)
    }

    /// Runs the statement; the number of rows it changed.
    pub fn execute(self, executor: impl Executor) -> Result<u64> {
        self.inner.execute(executor)
    }

    /// Every row, read in order; the first row that does not read is the error.
    pub fn fetch_all(self, executor: impl Executor) -> Result<Vec<O>> {
        let map = self.map;
        self.inner.fetch_all(executor)?.iter().map(map).collect()
    }

    /// The first row, if any.
    pub fn fetch_optional(self, executor: impl Executor) -> Result<Option<O>> {
        let map = self.map;
        self.inner.fetch_optional(executor)?.as_ref().map(map).transpose()
    }

    /// The first row; `Error::RowNotFound` when there is none.
    pub fn fetch_one(self, executor: impl Executor) -> Result<O> {
        let map = self.map;
        map(&self.inner.fetch_one(executor)?)
    }
}

// A one-element tuple reads the first column; what `query_scalar` builds its rows into.
impl<'r, O> FromRow<'r, PgRow> for (O,)
where
    O: Decode<'r, Postgres> + Type<Postgres>,
{
    fn from_row(row: &'r PgRow) -> Result<Self> {
        Ok((row.try_get(0usize)?,))
    }
}
