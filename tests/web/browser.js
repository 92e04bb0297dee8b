// What the browser test and the browser benchmark share: the site served on 127.0.0.1 and
// Debian's chromium (through CDP) or firefox-esr (through WebDriver BiDi), headless, driven by
// puppeteer-core (which never downloads a browser).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { Connection } = require('puppeteer-core/internal/cdp/Connection.js');

// This puppeteer numbers the commands of each session apart, and chromium answers a command for
// a session that has just gone (a service worker's, as its browser context closes) without the
// session: the answer carries the number of a command of the browser's own, which it would fail
// ("Session with given id not found"). The browser's own commands name no session, so such an
// answer is never theirs: it is left out. (Later puppeteer numbers all commands as one.)
const onMessage = Connection.prototype.onMessage;
Connection.prototype.onMessage = function (message) {
  if (message.includes('Session with given id not found')) {
    const object = JSON.parse(message);
    if (!object.sessionId && object.error?.message === 'Session with given id not found.') return Promise.resolve();
  }
  return onMessage.call(this, message);
};

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.pak': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static server for `dir` on a free port; only the files directly in it are served.
// `answer(name)` may answer for a file instead ({ status, type, body }); `delayMs` and
// `bytesPerSecond` make a slow line.
function serve(dir, { answer, delayMs = 0, bytesPerSecond = 0 } = {}) {
  const server = http.createServer(async (req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name === '') name = 'index.html';
    const own = answer && answer(name);
    if (own) {
      res.writeHead(own.status, { 'Content-Type': own.type || 'text/plain' });
      res.end(own.body);
      return;
    }
    if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
    const file = path.join(dir, path.basename(name));
    if (name.includes('/') || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const bytes = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': bytes.length, 'Cache-Control': 'no-cache' });
    if (!bytesPerSecond) {
      res.end(bytes);
      return;
    }
    // A tenth of a second's worth at a time.
    const step = Math.max(1, Math.round(bytesPerSecond / 10));
    for (let at = 0; at < bytes.length && !res.destroyed; at += step) {
      res.write(bytes.subarray(at, at + step));
      await new Promise((r) => setTimeout(r, 100));
    }
    res.end();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// `more` are further chromium switches (a bench's --js-flags, say).
async function launch(kind = 'chromium', more = []) {
  if (kind === 'firefox') return launchFirefox();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'globz-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, ...more];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // chromium's sandbox refuses root
  const browser = await puppeteer.launch({
    executablePath: process.env.GLOBZ_CHROMIUM || '/usr/bin/chromium', headless: true, args,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
    executablePath: process.env.GLOBZ_FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      // Sound from the first gesture, as a person's browser would allow it on a click.
      'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
      'dom.serviceWorkers.enabled': true, 'dom.serviceWorkers.testing.enabled': true,
    },
  });
  return browser;
}

// Waits until `predicate(status)` holds for window.globz.status(), or fails naming `what`.
async function waitStatus(page, predicate, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let status = null;
  for (;;) {
    status = await page.evaluate(() => (window.globz ? window.globz.status() : null));
    if (status && predicate(status)) return status;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; status ${JSON.stringify(status)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

module.exports = { serve, launch, waitStatus };
