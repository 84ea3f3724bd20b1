// The site's service worker. It keeps a copy of every file of this version
// of the game, so that after one visit the game plays with no network, and
// it adds the two isolation headers WebAssembly threads need to every
// answer, for hosts that cannot send them. Files come from the network
// while there is one, so a new version shows at the next visit; the build
// writes the version (a digest of the site's files) and the list below,
// each file with its own digest, and a new version's copy replaces the old
// one once it holds all of that version's files.
'use strict';
const version = 'unbuilt';
const files = [['./', '']];
const cacheName = 'kelvaro-' + version;
// Written last into a version's copy: the copy is whole.
const wholeMark = './kelvaro-version';

async function digestOf(response) {
  const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A file as this version has it. The browser's HTTP cache is asked to
// revalidate first, as it keeps files by its own guess on a host that
// sends only Last-Modified; a copy that is still not this version's (the
// host's date said "not modified" within the same second) comes again
// from the host itself.
async function fetchThisVersion(name, digest) {
  for (const cache of ['no-cache', 'reload']) {
    const response = await fetch(name, { cache });
    if (!response.ok) throw new Error(`${name}: the host answered ${response.status}`);
    if (await digestOf(response.clone()) === digest) return response;
  }
  throw new Error(`${name}: the host has another version of it`);
}

// This version's copy, whole or not at all: a host in the middle of an
// upload leaves the last whole copy in place.
async function keepThisVersion() {
  const cache = await caches.open(cacheName);
  try {
    const answers = await Promise.all(files.map(([name, digest]) => fetchThisVersion(name, digest)));
    await Promise.all(answers.map((answer, i) => cache.put(files[i][0], answer)));
    await cache.put(wholeMark, new Response(version));
  } catch (e) {
    await caches.delete(cacheName);
    throw e;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepThisVersion().then(() => self.skipWaiting()));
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

// The network first, revalidating what the browser's HTTP cache holds;
// with no network, this version's copy.
async function fetchOrKeep(request) {
  try {
    return await (request.cache === 'default' ? fetch(request, { cache: 'no-cache' }) : fetch(request));
  } catch (offline) {
    const kept = await caches.open(cacheName).then((cache) => cache.match(request, { ignoreSearch: true }));
    if (kept) return kept;
    throw offline;
  }
}

// The page asked for as ?kept (page.js does when the host fails to give a
// file of its version), and every file that page asks for: this version's
// copy, all of one version, and the network only for what it does not hold.
function forKeptVersion(request) {
  try {
    return new URL(request.mode === 'navigate' ? request.url : request.referrer).searchParams.has('kept');
  } catch (notAnAddress) {
    return false;
  }
}

async function keptOrFetch(request) {
  const kept = await caches.open(cacheName).then((cache) => cache.match(request, { ignoreSearch: true }));
  return kept || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((forKeptVersion(request) ? keptOrFetch(request) : fetchOrKeep(request)).then(withIsolation));
});
