INSERT INTO users (id, name) SELECT 3, name || ' and linus' FROM users WHERE id = 2;
