CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    email VARCHAR(80),
    active BOOLEAN NOT NULL,
    score REAL,
    avatar BLOB,
    mood TEXT NOT NULL
);
CREATE TABLE posts (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users (id),
    title TEXT NOT NULL
);
CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID;
CREATE VIEW user_posts AS SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id;
INSERT INTO users VALUES (1, 'ann', 'ann@example.com', 1, 2.5, x'0102', 'happy');
INSERT INTO users VALUES (2, 'bob', NULL, 0, NULL, NULL, 'so_so');
INSERT INTO posts VALUES (10, 1, 'hello');
INSERT INTO kv VALUES ('a', x'ff');
