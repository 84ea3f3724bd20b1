// The site's service worker. It keeps a copy of every file of this version
// of the game, so that after one visit the game plays with no network, and
// it adds the two isolation headers WebAssembly threads need to every
// answer, for hosts that cannot send them. Files come from the network
// while there is one, so a new version shows at the next visit; the build
// writes the version (a digest of the site's files) and the list below,
// and a new version's copy replaces the old one.
'use strict';
const version = 'unbuilt';
const files = ['./'];
const cacheName = 'kelvaro-' + version;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('kelvaro-') && n !== cacheName).map((n) => caches.delete(n)))));
});

// An answer that has the headers goes as it came; any other is rebuilt
// with them.
async function withIsolation(response) {
  if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
  if (response.headers.get('Cross-Origin-Embedder-Policy') === 'require-corp' &&
      response.headers.get('Cross-Origin-Opener-Policy') === 'same-origin') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  // The body is already decoded: its coding and length on the wire no longer apply.
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  return new Response(await response.arrayBuffer(), { status: response.status, statusText: response.statusText, headers });
}

// The network first; with no network, this version's copy.
async function fetchOrKeep(request) {
  try {
    return await fetch(request);
  } catch (offline) {
    const kept = await caches.open(cacheName).then((cache) => cache.match(request, { ignoreSearch: true }));
    if (kept) return kept;
    throw offline;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetchOrKeep(request).then(withIsolation));
});
