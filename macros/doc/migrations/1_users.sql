-- The table the examples of the macros' documentation read and write.
create table users (
    id integer primary key,
    name text not null,
    status integer not null default 1,
    plan text not null default 'free_tier'
);
