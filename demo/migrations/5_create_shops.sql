create table shops (
    shop_name text not null,
    discount integer not null,
    "streetName" text not null,
    city text not null,
    labels text
);
