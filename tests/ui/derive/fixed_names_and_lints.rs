//@ check-pass
// Items that use the names the derives insert (`'q`, `'r`, `'a`, `DB`, `R`, `__row`,
// `__default`, `value`, `buf`, `row`, `ty`), enums without variants, and items whose generated
// impls would warn (`#[deprecated]`, fields not in snake case): all compile, warnings denied.
// Each item has a module of its own: a tuple struct named `value` shadows every `value` in scope.
#![deny(warnings)]

pub mod name_item {
    #[derive(kelp::Type)]
    #[kelp(transparent)]
    pub struct Name<'r>(pub &'r str);
}

pub mod arg_item {
    #[derive(kelp::Encode)]
    pub struct Arg<'q>(pub &'q str);
}

pub mod withdb_item {
    #[derive(kelp::Type)]
    #[kelp(transparent)]
    pub struct WithDb<DB>(pub DB);
}

pub mod withr_item {
    #[derive(kelp::FromRow)]
    pub struct WithR<R> {
        pub r: R,
    }
}

pub mod hrtb_item {
    #[derive(kelp::FromRow)]
    pub struct Hrtb {
        pub f: Box<dyn for<'a> Fn(&'a str) -> &'a str>,
    }
}

pub mod hrtbwhere_item {
    #[derive(kelp::FromRow)]
    pub struct HrtbWhere<F>
    where
        F: for<'a> Fn(&'a str),
    {
        pub f: F,
    }
}

pub mod hasrow_item {
    #[derive(kelp::FromRow)]
    pub struct HasRow {
        pub __row: i64,
        pub next: i64,
    }
}

pub mod hasdefault_item {
    #[derive(kelp::FromRow, Default)]
    #[kelp(default)]
    pub struct HasDefault {
        pub __default: i64,
        pub next: i64,
    }
}

pub mod r_item {
    #[derive(kelp::FromRow)]
    pub struct R {
        pub a: i64,
    }
}

pub mod db_item {
    #[derive(kelp::Type)]
    pub enum DB {
        A,
    }
}

pub mod value_item {
    #[allow(non_camel_case_types)]
    #[derive(kelp::Decode)]
    pub struct value(pub i64);
}

pub mod buf_item {
    #[allow(non_camel_case_types)]
    #[derive(kelp::Encode)]
    pub struct buf(pub i64);
}

pub mod row_item {
    #[allow(non_camel_case_types)]
    #[derive(kelp::FromRow)]
    pub struct row(pub i64);
}

pub mod ty_item {
    #[allow(non_camel_case_types)]
    #[derive(kelp::Type)]
    #[kelp(transparent)]
    pub struct ty(pub i64);
}

pub mod never_item {
    #[derive(kelp::Type)]
    pub enum Never {}
}

pub mod old_item {
    #[deprecated]
    #[derive(kelp::Type)]
    #[repr(i32)]
    pub enum Old {
        A = 1,
    }
}

pub mod mood_item {
    #[derive(kelp::Type)]
    pub enum Mood {
        #[deprecated]
        Sad,
        Happy,
    }
}

pub mod legacy_item {
    #[derive(kelp::FromRow, kelp::Type)]
    pub struct Legacy {
        #[deprecated]
        pub id: i64,
    }
}

pub mod oldid_item {
    #[derive(kelp::Type)]
    #[deprecated]
    pub struct OldId(pub i64);
}

pub mod camel_item {
    #[derive(kelp::FromRow)]
    #[allow(non_snake_case)]
    pub struct Camel {
        pub userID: i64,
        #[kelp(default)]
        pub Name: String,
    }
}
