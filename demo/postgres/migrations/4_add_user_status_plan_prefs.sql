-- status: an integer-backed enum; plan: a string-backed one; prefs: a JSON document
alter table users add column status integer not null default 1;
alter table users add column plan text not null default 'free_tier';
alter table users add column prefs jsonb;
