// Prints, as JSON, data of an unpacked npm package @unicode/unicode-X.Y.Z, whose modules are
// compressed JavaScript (tools/ucd.py reads it through this).
// Usage: node ucd_export.mjs PACKAGE_DIR MODULE... where MODULE is a path such as
// Binary_Property/XID_Start/ranges.mjs (printed as [[first, last], ...]) or
// Simple_Case_Mapping/Lowercase/code-points.mjs (a map, printed as [[code point, value], ...]).
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [dir, ...modules] = process.argv.slice(2);
const out = {};
for (const name of modules) {
  const data = (await import(pathToFileURL(path.join(dir, name)).href)).default;
  out[name] = data instanceof Map ? [...data.entries()] : data.map((r) => [r.begin, r.end - 1]);
}
process.stdout.write(JSON.stringify(out));
