create table ok (id integer);
