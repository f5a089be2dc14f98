// Checked queries on PostgreSQL: each runs on the database that the build described, and every
// row decodes into the types the macros inferred (the explicit type annotations say which).
use kelp::json::JsonValue;
use kelp::postgres::PgConnection;
use kelp::types::Json;

#[derive(Debug, PartialEq, Clone, Copy, kelp::Type)]
#[repr(i32)]
enum Level {
    Low = 1,
    High = 5,
}

#[derive(Debug)]
struct User {
    id: i64,
    name: String,
    email: Option<String>,
}

struct Counted {
    user: String,
    posts: i64,
}

fn main() -> kelp::Result<()> {
    let url = std::env::args().nth(1).expect("the database URL");
    let conn = PgConnection::connect(&url)?;

    // Inferred record: every mapped type, NOT NULL kept, nullable columns as Option.
    let ann = kelp::query!("SELECT id, name, email, active, score, ratio, avatar, rank, lvl, tags, prefs, code FROM users WHERE id = $1", 1)
        .fetch_one(&conn)?;
    let (id, name, email, active, score, ratio): (i64, String, Option<String>, bool, Option<f32>, f64) =
        (ann.id, ann.name, ann.email, ann.active, ann.score, ann.ratio);
    assert_eq!((id, name.as_str(), email.as_deref(), active, score, ratio), (1, "ann", Some("ann@example.com"), true, Some(2.5), 0.25));
    let (avatar, rank, lvl, tags, prefs, code): (Option<Vec<u8>>, i16, i32, Vec<String>, Option<Json<JsonValue>>, String) =
        (ann.avatar, ann.rank, ann.lvl, ann.tags, ann.prefs, ann.code);
    assert_eq!((avatar, rank, lvl, tags, code.as_str()), (Some(vec![1, 2]), 3, 5, vec!["a".to_owned(), "b".to_owned()], "abc"));
    assert_eq!(prefs.expect("prefs").0.get("dark"), Some(&JsonValue::Bool(true)));

    // Arguments borrowed from locals, in the forms each parameter type takes.
    let wanted = String::from("bob");
    let rows = kelp::query!("SELECT name, email FROM users WHERE name <> $1 OR name = $1 ORDER BY id", &wanted)
        .fetch_all(&conn)?;
    let emails: Vec<Option<String>> = rows.into_iter().map(|r| r.email).collect();
    assert_eq!(emails, vec![Some("ann@example.com".to_owned()), None]);
    let by_tag = kelp::query_scalar!("SELECT name FROM users WHERE tags && $1 AND rank = $2 AND active = $3", &["b", "c"][..], 3i16, Some(true))
        .fetch_all(&conn)?;
    assert_eq!(by_tag, vec!["ann".to_owned()]);

    // An outer join makes every column nullable; an alias says what is known.
    let joined = kelp::query!("SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id ORDER BY u.id")
        .fetch_all(&conn)?;
    let pairs: Vec<(Option<String>, Option<String>)> = joined.into_iter().map(|r| (r.name, r.title)).collect();
    assert_eq!(pairs, vec![(Some("ann".to_owned()), Some("hello".to_owned())), (Some("bob".to_owned()), None)]);

    // Overrides in the alias: not null, nullable, a type of the user's (the enum of #[derive(Type)]).
    let o = kelp::query!(r#"SELECT p.title AS "title!", u.name AS "name?", u.lvl AS "lvl: Level" FROM posts p JOIN users u ON u.id = p.user_id"#)
        .fetch_one(&conn)?;
    let (title, name, lvl): (String, Option<String>, Level) = (o.title, o.name, o.lvl);
    assert_eq!((title.as_str(), name.as_deref(), lvl), ("hello", Some("ann"), Level::High));
    let levels = kelp::query_scalar!(r#"SELECT lvl AS "lvl: Level" FROM users ORDER BY id"#).fetch_all(&conn)?;
    assert_eq!(levels, vec![Level::High, Level::Low]);
    let balance: Option<String> = kelp::query_scalar!(r#"SELECT balance::text AS "balance" FROM users WHERE id = 1"#).fetch_one(&conn)?;
    assert_eq!(balance.as_deref(), Some("1.5"));

    // Into a type of the user's, and from files of the package.
    let bob: User = kelp::query_as!(User, "SELECT id, name, email FROM users WHERE id = $1", 2i64).fetch_one(&conn)?;
    assert_eq!((bob.id, bob.name.as_str(), bob.email), (2, "bob", None));
    let by_file: Option<User> = kelp::query_file_as!(User, "./queries/by_id.sql", 3i64).fetch_optional(&conn)?;
    assert!(by_file.is_none());
    let r = kelp::query_file!("./queries/by_id.sql", 1i64).fetch_one(&conn)?;
    assert_eq!(r.name, "ann");
    let c: Option<i64> = kelp::query_file_scalar!("./queries/count.sql", 1i64).fetch_one(&conn)?;
    assert_eq!(c, Some(1));

    // Aggregates are expressions: nullable unless the alias says otherwise.
    let n: i64 = kelp::query_scalar!(r#"SELECT count(*) AS "n!" FROM users"#).fetch_one(&conn)?;
    assert_eq!(n, 2);
    let counted: Vec<Counted> = kelp::query_as!(Counted, r#"SELECT u.name AS "user!", count(p.id) AS "posts!" FROM users u LEFT JOIN posts p ON p.user_id = u.id GROUP BY u.id ORDER BY u.id"#)
        .fetch_all(&conn)?;
    assert_eq!(counted.iter().map(|c| (c.user.as_str(), c.posts)).collect::<Vec<_>>(), vec![("ann", 1), ("bob", 0)]);

    // Unchecked arguments: only Encode is asked of them.
    let u = kelp::query_unchecked!("SELECT name FROM users WHERE id = $1", 2i64).fetch_one(&conn)?;
    assert_eq!(u.name, "bob");
    // Not checked, so it compiles; the runtime refuses text for a bigint when it runs.
    let refused = kelp::query_unchecked!("SELECT name FROM users WHERE id = $1", "2").fetch_one(&conn);
    assert!(refused.is_err());

    // Statements that write: execute, and RETURNING rows.
    let changed = kelp::query!("UPDATE users SET score = $1, prefs = $2 WHERE id = $3", 1.5f32, Json(JsonValue::Null), 2i64).execute(&conn)?;
    assert_eq!(changed, 1);
    let new_id: i64 = kelp::query_scalar!("INSERT INTO posts (user_id, title) VALUES ($1, $2) RETURNING id", 2i64, "second")
        .fetch_one(&conn)?;
    assert!(new_id > 10);

    println!("all checked queries ran");
    Ok(())
}
