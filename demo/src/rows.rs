//! The derives at work on the `users` table: user types written as query arguments (`Encode`,
//! `Type`) and rows read back into structs (`FromRow`).

use kelp::json::{FromJson, JsonValue, ToJson};
use kelp::sqlite::SqliteConnection;
use kelp::types::Json;
use kelp::FromRow;

/// Stored as an integer column: `#[repr(i32)]` names the column type.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[repr(i32)]
pub enum Status {
    Active = 1,
    Suspended = 2,
}

/// Stored as text: each variant is written as its name in snake case. The derives write it;
/// reading it back is the `TryFrom<String>` below, used through `#[kelp(try_from = "String")]`.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[kelp(rename_all = "snake_case")]
pub enum Plan {
    FreeTier,
    #[kelp(rename = "pro")]
    Professional,
}

impl TryFrom<String> for Plan {
    type Error = String;
    fn try_from(s: String) -> Result<Self, String> {
        match s.as_str() {
            "free_tier" => Ok(Plan::FreeTier),
            "pro" => Ok(Plan::Professional),
            _ => Err(format!("unknown plan {s:?}")),
        }
    }
}

/// Stored as its single field.
#[derive(Debug, Clone, Copy, PartialEq, kelp::Type)]
#[kelp(transparent)]
pub struct UserId(pub i64);

/// Stored as a JSON document; read and written by hand, since the demo has no serde.
#[derive(Debug, Default, PartialEq)]
pub struct Prefs {
    pub theme: String,
}

impl FromJson for Prefs {
    fn from_json(value: &JsonValue) -> Result<Self, kelp::error::BoxDynError> {
        Ok(Prefs { theme: value.field("theme")? })
    }
}

impl ToJson for Prefs {
    fn to_json(&self) -> JsonValue {
        JsonValue::Object(vec![("theme".into(), self.theme.to_json())])
    }
}

/// One row of the `users` table (demo/migrations).
#[derive(Debug, FromRow)]
pub struct User {
    pub id: UserId,
    pub name: String,
    pub email: Option<String>,
    pub status: Status,
    #[kelp(try_from = "String")]
    pub plan: Plan,
    #[kelp(json(nullable), default)]
    pub prefs: Option<Prefs>,
}

/// The same table, by position.
#[derive(Debug, FromRow)]
struct IdAndName(i64, String);

/// Writes the users through arguments of the user types.
fn insert_users(conn: &SqliteConnection) -> kelp::Result<()> {
    let insert = "insert into users (id, name, email, status, plan, prefs) values (?, ?, ?, ?, ?, ?)";
    let dark = Prefs { theme: "dark".into() };
    let users = [
        (UserId(1), "ada", Some("ada@example.org"), Status::Active, Plan::FreeTier, Some(Json(&dark))),
        (UserId(2), "grace", None, Status::Suspended, Plan::Professional, None),
    ];
    for (id, name, email, status, plan, prefs) in users {
        kelp::query(insert).bind(id).bind(name).bind(email).bind(status).bind(plan).bind(prefs).execute(conn)?;
        println!("  insert {id:?}, {name:?}, {email:?}, Status::{status:?}, Plan::{plan:?}, prefs {:?}", prefs.map(|p| &p.0.theme));
    }
    #[derive(FromRow)]
    struct Stored(i64, String, i64, String, String);
    let sql = "select id, typeof(status), status, typeof(plan), plan from users order by id";
    for Stored(id, status_type, status, plan_type, plan) in kelp::query_as(sql).fetch_all(conn)? {
        println!("  stored in row {id}: status {status_type} {status}, plan {plan_type} '{plan}'");
    }
    Ok(())
}

/// Writes the users, prints what reads back, then a row that does not.
pub fn print_rows(conn: &SqliteConnection) -> kelp::Result<()> {
    println!("rows written through arguments of user types (users table):");
    insert_users(conn)?;

    println!("rows read back with #[derive(FromRow)]:");
    let users: Vec<User> = kelp::query_as("select * from users order by id").fetch_all(conn)?;
    for user in &users {
        let theme = user.prefs.as_ref().map_or("(default)", |p| p.theme.as_str());
        println!(
            "  user {:<2} {:<6} email {:<16} {:<10} {:<13} theme {}",
            user.id.0,
            user.name,
            user.email.as_deref().unwrap_or("(none)"),
            format!("{:?}", user.status),
            format!("{:?}", user.plan),
            theme
        );
    }
    let IdAndName(id, name) = kelp::query_as("select id, name from users where status = ?").bind(Status::Suspended).fetch_one(conn)?;
    println!("  by position, the suspended user: id {id}, name {name}");

    println!("a bad stored value, as the user sees it:");
    let update = "update users set status = 9 where id = 2";
    kelp::query(update).execute(conn)?;
    println!("  {update}");
    match kelp::query_as::<User>("select * from users order by id").fetch_all(conn) {
        Ok(users) => println!("  unexpected: {users:?}"),
        Err(e) => println!("  select * from users: {e}"),
    }
    Ok(())
}
