// The offline copy of the site: every file is asked of the network first (so a new build is
// seen at once) and kept; without a network the kept copy answers, so a page visited once
// plays offline.
'use strict';

const CACHE = 'globz-site';
// The program in the form the page took in this browser (page.js, `program`).
const PROGRAM = new URL(self.location.href).searchParams.get('program') === 'globz-asyncify' ? 'globz-asyncify' : 'globz';
const FILES = ['./', 'index.html', 'page.css', 'page.js', 'picture_gl.js', 'inspector.js', PROGRAM + '.js',
  PROGRAM + '.wasm', 'timeline.json', 'skull.pak', 'zupip.pak', 'flat1.pak', 'flat2.pak',
  'manifest.webmanifest', 'icon-48.png', 'icon-128.png', 'icon-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      // Kept beside the answer, which streams to the page meanwhile (its loading progress).
      if (response.ok) event.waitUntil(cache.put(request, response.clone()));
      return response;
    } catch (e) {
      // The page's address carries its settings (?t=1:35): the kept page is the same page.
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
