CREATE TABLE users (
    id BIGINT PRIMARY KEY,
    name TEXT NOT NULL,
    email VARCHAR(80),
    active BOOLEAN NOT NULL,
    score REAL,
    ratio DOUBLE PRECISION NOT NULL,
    avatar BYTEA,
    rank SMALLINT NOT NULL,
    lvl INTEGER NOT NULL,
    tags TEXT[] NOT NULL,
    prefs JSONB,
    code CHAR(3) NOT NULL,
    balance NUMERIC
);
CREATE TABLE posts (
    id BIGSERIAL PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users (id),
    title TEXT NOT NULL
);
INSERT INTO users VALUES (1, 'ann', 'ann@example.com', true, 2.5, 0.25, '\x0102', 3, 5, '{a,b}', '{"dark": true}', 'abc', 1.5);
INSERT INTO users VALUES (2, 'bob', NULL, false, NULL, 1, NULL, 1, 1, '{}', NULL, 'xyz', NULL);
INSERT INTO posts VALUES (10, 1, 'hello');
SELECT setval('posts_id_seq', 10);
