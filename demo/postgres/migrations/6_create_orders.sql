create table orders (
    id bigint generated always as identity primary key,
    user_id bigint not null references users (id),
    item text not null
);
