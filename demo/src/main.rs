//! A tour of the kelp macros on the stand-in runtime: embedded migrations, then the derives;
//! `#[kelp::test]` tests in `tests.rs`.

mod derives;
mod migrations;
mod rows;
#[cfg(test)]
mod tests;

fn main() {
    println!("kelp demo");
    println!();
    migrations::print_migrations();
    println!();
    if let Err(e) = rows::print_rows() {
        eprintln!("demo failed: {e}");
        std::process::exit(1);
    }
    println!();
    if let Err(e) = derives::print_derives() {
        eprintln!("demo failed: {e}");
        std::process::exit(1);
    }
}
