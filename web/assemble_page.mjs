// The page as the site serves it: web/index.html with what the first screen needs inside
// it, minified, so that it comes in the page's own round trip; only the widget and the
// WebAssembly, which the page asks for from its head, come in a second one.
//   node assemble_page.mjs <npm root> <index.html> <out.html> name=file...
// Each name=file puts file inside the page in place of the element that names it:
//   <link rel="stylesheet" href="name">   a stylesheet, as <style>
//   <script src="name" data-inline>       a script, as <script> (its hash goes into the
//                                         policy's script-src, which admits it and no other)
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [npmRoot, template, out, ...pairs] = process.argv.slice(2);
const require = createRequire(path.join(npmRoot, 'package.json'));
const { minify } = require('terser');
const csso = require('csso');

function fail(message) {
  console.error(`assemble_page: ${message}`);
  process.exit(1);
}

let page = fs.readFileSync(template, 'utf8');
const hashes = [];
for (const pair of pairs) {
  const [name, file] = pair.split('=');
  const text = fs.readFileSync(file, 'utf8');
  const link = `<link rel="stylesheet" href="${name}">`;
  const script = `<script src="${name}" data-inline></script>`;
  if (page.includes(link)) {
    page = page.replace(link, () => `<style>${csso.minify(text).css}</style>`);
  } else if (page.includes(script)) {
    // Names at the top level stay (the page's scripts find one another by them).
    const { code } = await minify(text, { ecma: 2017, compress: { passes: 2 }, mangle: true, format: { comments: false } });
    if (/<\/script|<!--/i.test(code)) fail(`${file} holds what would end its script element`);
    hashes.push(`'sha256-${crypto.createHash('sha256').update(code, 'utf8').digest('base64')}'`);
    page = page.replace(script, () => `<script>${code}</script>`);
  } else {
    fail(`${template} has no element for ${name}`);
  }
}
const policy = /script-src 'self' 'wasm-unsafe-eval'/;
if (!policy.test(page)) fail(`${template}'s policy has no "script-src 'self' 'wasm-unsafe-eval'"`);
page = page.replace(policy, (sources) => [sources, ...hashes].join(' '));
// The comments of the template are its maintainers'.
page = page.replace(/<!--[\s\S]*?-->\n?/g, '');
fs.writeFileSync(out, page);
