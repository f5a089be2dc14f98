// Where a query's data comes from without `DATABASE_URL`: the package's `.kelp` directory. With
// no driver in this build every query ends in an error at the invocation.
struct Row;

fn no_data() {
    let _ = kelp::query!("SELECT 'no data'"); //~ ERROR set `DATABASE_URL` to use query macros online, or run `cargo kelp prepare` to update the query cache @ kelp::query!("SELECT 'no data'")
    let _ = kelp::expand_query!(source = "SELECT 'no data'"); //~ ERROR set `DATABASE_URL` to use query macros online
}

fn cached() {
    let id = 7;
    let _ = kelp::query!("SELECT 'quoted db'"); //~ ERROR found cached data for database "My \"DB\"" but no matching driver; the corresponding Cargo feature may need to be enabled @ kelp::query!("SELECT 'quoted db'")
    let _ = kelp::query_as!(Row, "SELECT " + "'array form'", id, id + 1); //~ ERROR found cached data for database "ArrayDb" but no matching driver
    let _ = kelp::query_scalar!("SELECT 'array form'", id,); //~ ERROR found cached data for database "ArrayDb"
    let _ = kelp::query_file_as!(Row, "./queries/cached.sql", id); //~ ERROR found cached data for database "FileDb"
    let _ = kelp::query_unchecked!(r"SELECT 'quoted db'"); //~ ERROR found cached data for database "My \"DB\""
}

fn broken_data() {
    let _ = kelp::query!("SELECT 'collision'"); //~ ERROR hash collision for saved query data @ kelp::query!("SELECT 'collision'")
    let _ = kelp::query!("SELECT 'collision'"); //~ ERROR hash collision for saved query data
    let _ = kelp::query!("SELECT 'no describe'"); //~ ERROR missing field `describe`
}
