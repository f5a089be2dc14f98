create table shops (
    shop_name text not null,
    discount bigint not null,
    "streetName" text not null,
    city text not null,
    labels jsonb
);
