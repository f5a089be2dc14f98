// Checked queries on SQLite: each runs on the database that the build described, and every row
// decodes into the types the macros inferred (the explicit type annotations say which).
use kelp::sqlite::SqliteConnection;

#[derive(Debug, PartialEq, kelp::Type)]
#[kelp(rename_all = "snake_case")]
enum Mood {
    Happy,
    SoSo,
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
    let path = std::env::args().nth(1).expect("the database file");
    let conn = SqliteConnection::open(&path)?;

    // Inferred record: every affinity, NOT NULL kept, nullable columns as Option.
    let ann = kelp::query!("SELECT id, name, email, active, score, avatar FROM users WHERE id = ?", 1i64)
        .fetch_one(&conn)?;
    let (id, name, email, active, score, avatar): (i64, String, Option<String>, bool, Option<f64>, Option<Vec<u8>>) =
        (ann.id, ann.name, ann.email, ann.active, ann.score, ann.avatar);
    assert_eq!((id, name.as_str(), email.as_deref(), active, score, avatar), (1, "ann", Some("ann@example.com"), true, Some(2.5), Some(vec![1, 2])));

    // All rows, in order, with an argument borrowed from a local.
    let wanted = String::from("bob");
    let rows = kelp::query!("SELECT name, email FROM users WHERE name <> :name OR name = :name ORDER BY id", &wanted)
        .fetch_all(&conn)?;
    let emails: Vec<Option<String>> = rows.into_iter().map(|r| r.email).collect();
    assert_eq!(emails, vec![Some("ann@example.com".to_owned()), None]);

    // The outer side of a join is nullable; the preserved side is not.
    let joined = kelp::query!("SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id ORDER BY u.id")
        .fetch_all(&conn)?;
    let pairs: Vec<(String, Option<String>)> = joined.into_iter().map(|r| (r.name, r.title)).collect();
    assert_eq!(pairs, vec![("ann".to_owned(), Some("hello".to_owned())), ("bob".to_owned(), None)]);

    // Overrides in the alias: not null, nullable, a type of the user's (the enum of #[derive(Type)]).
    let o = kelp::query!(r#"SELECT p.title AS "title!", u.name AS "name?", u.mood AS "mood: Mood" FROM posts p JOIN users u ON u.id = p.user_id"#)
        .fetch_one(&conn)?;
    let (title, name, mood): (String, Option<String>, Mood) = (o.title, o.name, o.mood);
    assert_eq!((title.as_str(), name.as_deref(), mood), ("hello", Some("ann"), Mood::Happy));
    let moods = kelp::query_scalar!(r#"SELECT mood AS "mood: Mood" FROM users ORDER BY id"#).fetch_all(&conn)?;
    assert_eq!(moods, vec![Mood::Happy, Mood::SoSo]);

    // Into a type of the user's, and from files of the package.
    let bob: User = kelp::query_as!(User, "SELECT id, name, email FROM users WHERE id = ?", 2i64).fetch_one(&conn)?;
    assert_eq!((bob.id, bob.name.as_str(), bob.email), (2, "bob", None));
    let by_file: Option<User> = kelp::query_file_as!(User, "./queries/by_id.sql", 3i64).fetch_optional(&conn)?;
    assert!(by_file.is_none());
    let r = kelp::query_file!("./queries/by_id.sql", 1i64).fetch_one(&conn)?;
    assert_eq!(r.name, "ann");
    let c: i64 = kelp::query_file_scalar!("./queries/count.sql", 1i64).fetch_one(&conn)?;
    assert_eq!(c, 1);

    // Scalars: count is a non-null i64; an expression's type comes from its alias.
    let n: i64 = kelp::query_scalar!("SELECT count(*) FROM users").fetch_one(&conn)?;
    assert_eq!(n, 2);
    let top: Option<i64> = kelp::query_scalar!(r#"SELECT max(id) AS "m: i64" FROM users"#).fetch_one(&conn)?;
    assert_eq!(top, Some(2));
    let counted: Vec<Counted> = kelp::query_as!(Counted, r#"SELECT u.name AS "user!", count(p.id) AS posts FROM users u LEFT JOIN posts p ON p.user_id = u.id GROUP BY u.id ORDER BY u.id"#)
        .fetch_all(&conn)?;
    assert_eq!(counted.iter().map(|c| (c.user.as_str(), c.posts)).collect::<Vec<_>>(), vec![("ann", 1), ("bob", 0)]);

    // WITHOUT ROWID keys are never NULL; a view keeps its outer join.
    let kv = kelp::query!("SELECT k, v FROM kv").fetch_one(&conn)?;
    let (k, v): (String, Vec<u8>) = (kv.k, kv.v);
    assert_eq!((k.as_str(), v), ("a", vec![0xff]));
    let view: Vec<Option<String>> = kelp::query!("SELECT name, title FROM user_posts ORDER BY name").fetch_all(&conn)?
        .into_iter().map(|r| r.title).collect();
    assert_eq!(view, vec![Some("hello".to_owned()), None]);

    // Unchecked arguments: only Encode is asked of them.
    let u = kelp::query_unchecked!("SELECT name FROM users WHERE id = ?", 2i64).fetch_one(&conn)?;
    assert_eq!(u.name, "bob");
    let s: String = kelp::query_scalar_unchecked!("SELECT name FROM users WHERE id = ?", Some(1i64)).fetch_one(&conn)?;
    assert_eq!(s, "ann");

    // Statements that write: execute, and RETURNING rows.
    let changed = kelp::query!("UPDATE users SET score = ? WHERE id = ?", 1.5f64, 2i64).execute(&conn)?;
    assert_eq!(changed, 1);
    let new_id: i64 = kelp::query_scalar!("INSERT INTO posts (user_id, title) VALUES (?, ?) RETURNING id", 2i64, "second")
        .fetch_one(&conn)?;
    assert!(new_id > 10);
    let mood: Mood = kelp::query_scalar!(r#"SELECT mood AS "mood!: Mood" FROM users WHERE id = 2"#).fetch_one(&conn)?;
    assert_eq!(mood, Mood::SoSo);

    println!("all checked queries ran");
    Ok(())
}
