// Serves a folder on 127.0.0.1, with or without the isolation headers
// (Cross-Origin-Opener-Policy and -Embedder-Policy) that WebAssembly
// threads need: a host that sends them, and one that does not. With them
// goes Cross-Origin-Resource-Policy: cross-origin, which lets an isolated
// page of another site (a game portal's) show the game in a frame.
// `pages` (path: HTML) are served before the folder's files: a portal's
// page of a test's own. A file's
// precompressed copy beside it (NAME.br, NAME.gz) goes out in its place to
// a browser that accepts that coding. Every answer can be revalidated: by
// its ETag, or, as a plain static host does, by its Last-Modified date
// alone, which leaves browsers to keep files as long as they guess. A host
// that breaks chosen files: `missing` answers 404 for them, `stalled`
// sends their headers and never their body, `types` sends them as another
// type, `standIns` sends a text of its own in their place.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.css': 'text/css', '.png': 'image/png', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
const codings = [['br', '.br'], ['gzip', '.gz']];

// The coding a request accepts by name, with no q=0.
function accepts(request, coding) {
  return (request.headers['accept-encoding'] || '').split(',').some((part) => {
    const [name, ...params] = part.trim().split(';');
    return name.trim() === coding && !params.some((p) => /^\s*q=0(\.0*)?\s*$/.test(p));
  });
}

// The file to send for `file`: its best accepted precompressed copy, else itself.
async function chooseCopy(request, file) {
  for (const [coding, suffix] of codings) {
    if (!accepts(request, coding)) continue;
    const stat = await fs.stat(file + suffix).catch(() => null);
    if (stat?.isFile()) return { path: file + suffix, stat, coding };
  }
  return { path: file, stat: await fs.stat(file), coding: null };
}

// The headers by which a browser revalidates `copy`, and whether `request`
// holds what it already has.
function validators(request, copy, lastModifiedOnly) {
  if (lastModifiedOnly) {
    const modified = new Date(Math.floor(copy.stat.mtimeMs / 1000) * 1000);
    const since = Date.parse(request.headers['if-modified-since'] || '');
    return { headers: { 'Last-Modified': modified.toUTCString() }, fresh: since >= modified.getTime() };
  }
  const tag = `"${copy.stat.size.toString(36)}-${Math.floor(copy.stat.mtimeMs).toString(36)}${copy.coding ? '-' + copy.coding : ''}"`;
  return { headers: { 'Cache-Control': 'no-cache', 'ETag': tag }, fresh: request.headers['if-none-match'] === tag };
}

export async function startServer(root, { port = 0, isolation = true, lastModifiedOnly = false, missing = [], stalled = [], types: typesSent = {}, standIns = {}, resourcePolicy = isolation, pages = {} } = {}) {
  const base = path.resolve(root);
  // Paths such as '/kelvaro.wasm'; the sets can change while it serves.
  const faults = { missing: new Set(missing), stalled: new Set(stalled) };
  const served = [];  // what went out: { path, status, coding, at (when asked, ms since 1970) }
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const at = Date.now();
    let coding = null;
    response.on('finish', () => served.push({ path: url.pathname, status: response.statusCode, coding, at }));
    let file = path.join(base, decodeURIComponent(url.pathname));
    if (!file.startsWith(base)) return response.writeHead(403).end();
    const isolationHeaders = {};
    if (isolation) {
      isolationHeaders['Cross-Origin-Opener-Policy'] = 'same-origin';
      isolationHeaders['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (resourcePolicy) isolationHeaders['Cross-Origin-Resource-Policy'] = 'cross-origin';
    if (Object.hasOwn(pages, url.pathname))
      return response.writeHead(200, { 'Content-Type': types['.html'], 'Cache-Control': 'no-cache', ...isolationHeaders }).end(pages[url.pathname]);
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    try {
      if (faults.missing.has(url.pathname)) throw new Error('missing on purpose');
      if (url.pathname in standIns)
        return response.writeHead(200, { 'Content-Type': types[path.extname(file)], 'Cache-Control': 'no-store' }).end(standIns[url.pathname]);
      const copy = await chooseCopy(request, file);
      if (!copy.stat.isFile()) throw new Error('not a file');
      coding = copy.coding;
      const extension = path.extname(file);
      const { headers: kept, fresh } = validators(request, copy, lastModifiedOnly);
      const headers = { 'Content-Type': typesSent[extension] || types[extension] || 'application/octet-stream',
                        'Vary': 'Accept-Encoding', ...kept, ...isolationHeaders };
      if (copy.coding) headers['Content-Encoding'] = copy.coding;
      if (fresh) return response.writeHead(304, headers).end();
      if (faults.stalled.has(url.pathname)) return response.writeHead(200, headers).flushHeaders();
      response.writeHead(200, headers).end(await fs.readFile(copy.path));
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    served,
    faults,
    // The host gone at once, open connections and all.
    close: () => new Promise((r) => { server.close(r); server.closeAllConnections(); }),
  };
}
