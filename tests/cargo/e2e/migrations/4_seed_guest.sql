insert into users (id, name) values (2, 'guest');
