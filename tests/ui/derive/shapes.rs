// Shapes a derive refuses: the error covers the whole item, its outer attributes included.
#[derive(kelp::Type)]
struct Pair(i32, i32); //~ ERROR structs with zero or more than one unnamed field are not supported @ struct Pair(i32, i32);

#[derive(kelp::Decode)]
struct Nothing(); //~ ERROR structs with zero or more than one unnamed field are not supported @ struct Nothing();

#[derive(kelp::Encode)]
#[allow(dead_code)] struct Unit; //~ ERROR unit structs are not supported @ #[allow(dead_code)] struct Unit;

#[derive(kelp::Type)]
union Number { i: i64, f: f64 } //~ ERROR unions are not supported @ union Number { i: i64, f: f64 }

#[derive(kelp::FromRow)]
enum Shape { Circle } //~ ERROR enums are not supported @ enum Shape { Circle }

#[derive(kelp::FromRow)]
struct Marker; //~ ERROR unit structs are not supported @ struct Marker;

// Attributes are read before the shape is looked at.
#[derive(kelp::Encode)]
#[kelp(bogus)] //~ ERROR unexpected attribute @ bogus
union Other { a: u32 }
