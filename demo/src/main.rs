mod migrations;

fn main() {
    println!("kelp demo: migrations and derives are coming.");
    println!("default migrator holds {} migrations", kelp::migrate::Migrator::DEFAULT.migrations.len());
    migrations::print_migrations();
}
