
-- no-transaction
create table audit (at text);
