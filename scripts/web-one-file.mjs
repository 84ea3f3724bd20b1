// Kelvaro in one HTML file that plays opened from the disk: the site's page
// with its stylesheet, its script, its icon and the one-thread game (its
// WebAssembly inside its code) all in it, and nothing it would have to
// fetch. scripts/web.sh --build writes it.
// Usage: node scripts/web-one-file.mjs PAGE_DIR FAVICON.png GAME.js OUT.html
//   PAGE_DIR: the page's sources (index.html, page.css, page.js);
//   GAME.js: the one-thread game built as one file.
import fs from 'node:fs';
import path from 'node:path';

// `pattern` found exactly once in `text`, put in `replacement`'s place: a
// page that changed shape stops the build rather than leaving a reference
// to a file behind.
function replaceOnce(text, pattern, replacement, what) {
  const found = text.match(new RegExp(pattern.source, 'g' + pattern.flags)) || [];
  if (found.length !== 1) throw new Error(`index.html: ${what}: found ${found.length} times, not once`);
  return text.replace(pattern, () => replacement);
}

// Text to put inside a <script> element: the HTML parser ends it at the
// first "</script" and reads "<!--" in it its own way. Both only ever
// appear in strings, comments and patterns of the code, where the escaped
// forms mean the same.
function scriptText(code) {
  return code.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

function styleText(css) {
  if (/<\/style/i.test(css)) throw new Error('page.css holds "</style"');
  return css;
}

function onePage(pageDir, favicon, game) {
  const read = (name) => fs.readFileSync(path.join(pageDir, name), 'utf8');
  let html = read('index.html');
  const icon = `data:image/png;base64,${fs.readFileSync(favicon).toString('base64')}`;
  html = replaceOnce(html, /<link rel="icon" type="image\/png" href="favicon\.png">/, `<link rel="icon" type="image/png" href="${icon}">`, 'the icon');
  // The home screen's icon belongs to the site on a host, as its manifest does.
  html = replaceOnce(html, /<link rel="apple-touch-icon" href="[^"]*">\n/, '', 'the home screen icon');
  // The head's script starts the game's files on their way and watches
  // that page.js comes: here there is nothing to fetch, and page.js is in
  // the page.
  html = replaceOnce(html, /<script>\n[^]*?<\/script>\n(?=<link rel="stylesheet")/, '', 'the head\'s script');
  html = replaceOnce(html, /<link rel="stylesheet" href="page\.css">/, `<style>\n${styleText(read('page.css'))}</style>`, 'the stylesheet');
  // The game's code waits in a block of its own until page.js runs it.
  html = replaceOnce(html, /<script src="page\.js"[^>]*><\/script>/,
                     `<script type="text/plain" id="kelvaro-one-file">${scriptText(fs.readFileSync(game, 'utf8'))}</script>\n` +
                     `<script>\n${scriptText(read('page.js'))}</script>`, 'the page\'s script');
  return html;
}

const [pageDir, favicon, game, out] = process.argv.slice(2);
if (!out) {
  console.error('Usage: node scripts/web-one-file.mjs PAGE_DIR FAVICON.png GAME.js OUT.html');
  process.exit(2);
}
fs.writeFileSync(out, onePage(pageDir, favicon, game));
