#!/usr/bin/env python3
"""Writes the page's service worker, which keeps the page's files for offline use.

Usage: make_worker.py DIST_DIR FILE...   (the files relative to DIST_DIR)

The worker's cache is named after the files' content, so that a new build brings a
new worker (its text differs), which fills a new cache and deletes the old ones.
"""

import hashlib
import json
import os
import sys

WORKER = "waterlevel-sw.js"
CACHE_PREFIX = "waterlevel-"

TEMPLATE = """'use strict';
// The page's service worker: the page's files, from the cache of this build. Written
// by make_worker.py; the cache's name is taken from the files' content.
const cacheName = @CACHE@;
const files = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

// The caches of earlier builds are deleted once this one runs.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(@PREFIX@) && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
"""


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_worker.py DIST_DIR FILE...")
    dist, files = sys.argv[1], sys.argv[2:]
    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(dist, name), "rb") as f:
            content = f.read()
        digest.update(name.encode("utf-8") + b"\0" + len(content).to_bytes(8, "little") + content)
    cache = CACHE_PREFIX + digest.hexdigest()[:16]
    worker = (TEMPLATE.replace("@CACHE@", json.dumps(cache)).replace("@PREFIX@", json.dumps(CACHE_PREFIX))
              .replace("@FILES@", json.dumps(files)))
    path = os.path.join(dist, WORKER)
    # Written only when it changes, so that an unchanged build keeps its worker.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == worker:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(worker)


if __name__ == "__main__":
    main()
