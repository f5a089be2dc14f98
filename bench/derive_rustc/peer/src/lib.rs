//! The same `FromRow` and `Type` derives as kelp's, for the benchmark's items (named structs,
//! integer-backed and string-backed enums), written the usual way on syn 1 and quote: the peer
//! that bench/derive_rustc/run.py measures kelp against. It generates the code kelp generates
//! for those items; other shapes and options are outside the benchmark and refused.

use proc_macro::TokenStream;
use proc_macro2::TokenStream as TokenStream2;
use quote::quote;
use syn::{parse_macro_input, Data, DeriveInput, Fields, Lit, LitStr, Meta, NestedMeta};

#[proc_macro_derive(FromRow, attributes(kelp))]
pub fn derive_from_row(input: TokenStream) -> TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    expand_from_row(&input).unwrap_or_else(syn::Error::into_compile_error).into()
}

#[proc_macro_derive(Type, attributes(kelp))]
pub fn derive_type(input: TokenStream) -> TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    expand_type(&input).unwrap_or_else(syn::Error::into_compile_error).into()
}

/// The `#[kelp(...)]` keys the benchmark's items use.
#[derive(Default)]
struct KelpAttributes {
    rename: Option<LitStr>,
    rename_all: Option<LitStr>,
}

fn kelp_attributes(attrs: &[syn::Attribute]) -> syn::Result<KelpAttributes> {
    let mut out = KelpAttributes::default();
    for attr in attrs.iter().filter(|a| a.path.is_ident("kelp")) {
        let Meta::List(list) = attr.parse_meta()? else {
            return Err(syn::Error::new_spanned(attr, "expected `#[kelp(...)]`"));
        };
        for nested in list.nested {
            match nested {
                NestedMeta::Meta(Meta::NameValue(nv)) if nv.path.is_ident("rename") => match nv.lit {
                    Lit::Str(s) => out.rename = Some(s),
                    other => return Err(syn::Error::new_spanned(other, "expected a string")),
                },
                NestedMeta::Meta(Meta::NameValue(nv)) if nv.path.is_ident("rename_all") => match nv.lit {
                    Lit::Str(s) => out.rename_all = Some(s),
                    other => return Err(syn::Error::new_spanned(other, "expected a string")),
                },
                other => return Err(syn::Error::new_spanned(other, "unknown attribute")),
            }
        }
    }
    Ok(out)
}

fn repr_type(attrs: &[syn::Attribute]) -> syn::Result<Option<syn::Ident>> {
    for attr in attrs.iter().filter(|a| a.path.is_ident("repr")) {
        return attr.parse_args::<syn::Ident>().map(Some);
    }
    Ok(None)
}

fn expand_from_row(input: &DeriveInput) -> syn::Result<TokenStream2> {
    let Data::Struct(data) = &input.data else {
        return Err(syn::Error::new_spanned(input, "expected a struct"));
    };
    let Fields::Named(fields) = &data.fields else {
        return Err(syn::Error::new_spanned(input, "expected named fields"));
    };
    let ident = &input.ident;

    let mut generics = input.generics.clone();
    generics.params.insert(0, syn::parse_quote!(R: ::kelp::Row));
    generics.params.insert(0, syn::parse_quote!('a));
    let predicates = &mut generics.make_where_clause().predicates;
    predicates.push(syn::parse_quote!(&'a ::std::primitive::str: ::kelp::ColumnIndex<R>));
    for field in &fields.named {
        let ty = &field.ty;
        predicates.push(syn::parse_quote!(#ty: ::kelp::decode::Decode<'a, R::Database>));
        predicates.push(syn::parse_quote!(#ty: ::kelp::types::Type<R::Database>));
    }
    let (impl_generics, _, where_clause) = generics.split_for_impl();
    let (_, ty_generics, _) = input.generics.split_for_impl();

    let mut reads = Vec::new();
    let mut names = Vec::new();
    for field in &fields.named {
        let name = field.ident.as_ref().expect("named field");
        let ty = &field.ty;
        let column = match kelp_attributes(&field.attrs)?.rename {
            Some(rename) => rename.value(),
            None => name.to_string(),
        };
        reads.push(quote!(let #name: #ty = __row.try_get(#column)?;));
        names.push(name);
    }
    Ok(quote! {
        #[automatically_derived]
        impl #impl_generics ::kelp::FromRow<'a, R> for #ident #ty_generics #where_clause {
            fn from_row(__row: &'a R) -> ::kelp::Result<Self> {
                #(#reads)*
                ::std::result::Result::Ok(#ident { #(#names),* })
            }
        }
    })
}

fn expand_type(input: &DeriveInput) -> syn::Result<TokenStream2> {
    let Data::Enum(data) = &input.data else {
        return Err(syn::Error::new_spanned(input, "expected an enum"));
    };
    let variants: Vec<&syn::Ident> = data.variants.iter().map(|v| &v.ident).collect();
    match repr_type(&input.attrs)? {
        Some(repr) => Ok(expand_weak_enum(input, &repr, &variants)),
        None => {
            let rename_all = kelp_attributes(&input.attrs)?.rename_all;
            let mut values = Vec::new();
            for variant in &data.variants {
                values.push(match kelp_attributes(&variant.attrs)?.rename {
                    Some(rename) => rename.value(),
                    None => rename_variant(&variant.ident.to_string(), rename_all.as_ref())?,
                });
            }
            Ok(expand_strong_enum(input, &variants, &values))
        }
    }
}

fn expand_weak_enum(input: &DeriveInput, repr: &syn::Ident, variants: &[&syn::Ident]) -> TokenStream2 {
    let ident = &input.ident;
    let name = ident.to_string();
    quote! {
        #[automatically_derived]
        impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
        where
            #repr: ::kelp::encode::Encode<'q, DB>,
        {
            fn encode_by_ref(
                &self,
                buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,
            ) -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
                let value = match self {
                    #(#ident::#variants => (#ident::#variants as #repr),)*
                };
                <#repr as ::kelp::encode::Encode<DB>>::encode_by_ref(&value, buf)
            }
            fn size_hint(&self) -> usize {
                <#repr as ::kelp::encode::Encode<DB>>::size_hint(&Default::default())
            }
        }
        #[automatically_derived]
        impl<'r, DB: ::kelp::Database> ::kelp::decode::Decode<'r, DB> for #ident
        where
            #repr: ::kelp::decode::Decode<'r, DB>,
        {
            fn decode(
                value: <DB as ::kelp::database::Database>::ValueRef<'r>,
            ) -> ::std::result::Result<
                Self,
                ::std::boxed::Box<dyn ::std::error::Error + 'static + ::std::marker::Send + ::std::marker::Sync>,
            > {
                let value = <#repr as ::kelp::decode::Decode<'r, DB>>::decode(value)?;
                match value {
                    #(_ if (#ident::#variants as #repr) == value => ::std::result::Result::Ok(#ident::#variants),)*
                    _ => ::std::result::Result::Err(::std::boxed::Box::new(::kelp::Error::Decode(
                        ::std::format!("invalid value {:?} for enum {}", value, #name).into(),
                    ))),
                }
            }
        }
        #[automatically_derived]
        impl<DB: ::kelp::Database> ::kelp::Type<DB> for #ident
        where
            #repr: ::kelp::Type<DB>,
        {
            fn type_info() -> DB::TypeInfo {
                <#repr as ::kelp::Type<DB>>::type_info()
            }
            fn compatible(ty: &DB::TypeInfo) -> bool {
                <#repr as ::kelp::Type<DB>>::compatible(ty)
            }
        }
    }
}

fn expand_strong_enum(input: &DeriveInput, variants: &[&syn::Ident], values: &[String]) -> TokenStream2 {
    let ident = &input.ident;
    quote! {
        #[automatically_derived]
        impl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for #ident
        where
            &'q ::std::primitive::str: ::kelp::encode::Encode<'q, DB>,
        {
            fn encode_by_ref(
                &self,
                buf: &mut <DB as ::kelp::database::Database>::ArgumentBuffer<'q>,
            ) -> ::std::result::Result<::kelp::encode::IsNull, ::kelp::error::BoxDynError> {
                let val = match self {
                    #(#ident::#variants => #values,)*
                };
                <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::encode(val, buf)
            }
            fn size_hint(&self) -> ::std::primitive::usize {
                let val = match self {
                    #(#ident::#variants => #values,)*
                };
                <&::std::primitive::str as ::kelp::encode::Encode<'q, DB>>::size_hint(&val)
            }
        }
    }
}

/// The `rename_all` conventions the benchmark uses; kelp's derive knows all seven.
fn rename_variant(name: &str, rename_all: Option<&LitStr>) -> syn::Result<String> {
    let Some(convention) = rename_all else { return Ok(name.to_owned()) };
    match convention.value().as_str() {
        "snake_case" => Ok(snake_case(name)),
        "lowercase" => Ok(name.to_lowercase()),
        "UPPERCASE" => Ok(name.to_uppercase()),
        _ => Err(syn::Error::new_spanned(convention, "unknown value for `rename_all`")),
    }
}

fn snake_case(name: &str) -> String {
    let mut out = String::with_capacity(name.len() + 4);
    for (i, c) in name.char_indices() {
        if c.is_uppercase() && i > 0 {
            out.push('_');
        }
        out.extend(c.to_lowercase());
    }
    out
}
