// Copies a script from npm into the site without its source-map comment: the map is not
// shipped, and a browser's developer tools would ask for it in vain. It gets instead the
// hint that every function in it is called as it loads (Chromium's explicit compile
// hints): compiled whole while the script streams in, off the page's thread, rather than
// function by function as the page first calls them, in its long first task.
//   node strip_source_map.mjs <from> <to>
import fs from 'node:fs';

const [from, to] = process.argv.slice(2);
const script = fs.readFileSync(from, 'utf8').replace(/\n?\/\/# sourceMappingURL=[^\n]*\s*$/, '\n');
fs.writeFileSync(to, `//# allFunctionsCalledOnLoad\n${script}`);
