// What the browser test and the browser benchmark share: the site served on 127.0.0.1 and
// Debian's chromium, headless, driven by puppeteer-core (which never downloads a browser).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.pak': 'application/octet-stream',
};

// A static server for `dir` on a free port; only the files directly in it are served.
function serve(dir) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name === '') name = 'index.html';
    const file = path.join(dir, path.basename(name));
    if (name.includes('/') || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'globz-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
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
