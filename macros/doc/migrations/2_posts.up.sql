create table posts (id integer primary key, user_id integer not null, title text not null);
