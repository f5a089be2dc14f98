//! The stand-in runtime's own behaviour that generated code relies on: a column read with the
//! wrong type, and the JSON reader behind `Json<T>` fields.

use kelp::mem::MemRow;
use kelp::Row as _;

#[test]
fn a_column_of_another_type_is_a_decode_error_naming_it() {
    let row = MemRow::new().with("id", "seven");
    match row.try_get::<i64, _>("id") {
        Err(kelp::Error::ColumnDecode { index, source }) => {
            assert_eq!(index, "id");
            assert!(source.to_string().contains("mismatched types"), "{source}");
        }
        other => panic!("expected a type mismatch, got {other:?}"),
    }
}

#[test]
fn json_reader_accepts_documents_and_rejects_malformed_ones() {
    use kelp::json::JsonValue;
    let doc = JsonValue::parse(r#" {"a": [1, -2.5e1, true, null], "s": "q\"\u00e9\ud83d\ude00\n"} "#).unwrap();
    assert_eq!(doc.get("s"), Some(&JsonValue::String("q\"é😀\n".into())));
    assert_eq!(JsonValue::parse(&doc.to_text()).unwrap(), doc);
    assert_eq!(doc.field::<Vec<Option<f64>>>("a").unwrap_err().to_string(), "field `a`: expected a number, found a boolean");

    let deep = "[".repeat(10_000) + &"]".repeat(10_000);
    for bad in ["", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "nul", "1 2", "\"\\ud800\"", deep.as_str()] {
        assert!(JsonValue::parse(bad).is_err(), "accepted {bad:.20}");
    }
}
