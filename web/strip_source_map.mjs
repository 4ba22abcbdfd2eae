// Copies a script from npm into the site without its source-map comment: the map is not
// shipped, and a browser's developer tools would ask for it in vain.
//   node strip_source_map.mjs <from> <to>
import fs from 'node:fs';

const [from, to] = process.argv.slice(2);
fs.writeFileSync(to, fs.readFileSync(from, 'utf8').replace(/\n?\/\/# sourceMappingURL=[^\n]*\s*$/, '\n'));
