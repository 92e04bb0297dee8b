// Whole full-speed runs of several builds of the site taking turns in one browser, so that a
// change of the machine's load falls on all of them; prints each one's fastest and median run,
// timed by the page as page_bench.js times it:
//   node bench/web/page_turns.js [--firefox] [--runs N] [--chromium-switch S]... SITE_DIR...
// A SITE_DIR given as asyncify:DIR runs there with stack switching hidden from the page, so
// that it takes the program's Asyncify form.
'use strict';

const fs = require('fs');
const path = require('path');
const { serve, launch, waitStatus } = require(path.join(__dirname, '../../tests/web/browser'));

const argv = process.argv.slice(2);
let kind = 'chromium', runs = 8;
const switches = [], sites = [];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--firefox') kind = 'firefox';
  else if (argv[i] === '--runs') runs = Number(argv[++i]);
  else if (argv[i] === '--chromium-switch') switches.push(argv[++i]);
  else sites.push(argv[i]);
}
if (sites.length === 0 || !(runs >= 1)) {
  console.error('usage: node page_turns.js [--firefox] [--runs N] [--chromium-switch S]... SITE_DIR...');
  process.exit(2);
}

for (const name of sites) {
  const dir = name.replace(/^asyncify:/, '');
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`page_turns.js: ${dir} holds no site (scripts/web --build-only makes build-web/site)`);
    process.exit(2);
  }
}

const WHOLE_RUN = `?autoplay&full-speed&keys=${encodeURIComponent('enter@0.3s enter@161s')}`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const builds = [];
  for (const name of sites) {
    const asyncify = name.startsWith('asyncify:');
    builds.push({ name, asyncify, ...(await serve(asyncify ? name.slice('asyncify:'.length) : name)), ms: [] });
  }
  const browser = await launch(kind, switches);
  try {
    for (let i = 0; i < runs; i++) {
      for (const b of builds) {
        const page = await browser.newPage();
        if (b.asyncify) {
          await page.evaluateOnNewDocument(() => {
            delete WebAssembly.Suspending;
            delete WebAssembly.promising;
          });
        }
        await page.goto(b.url + WHOLE_RUN);
        const s = await waitStatus(page, (st) => st.ended, 'the end of the run', 300000);
        if (s.exitCode !== 0) throw new Error(`${b.name}: the run ended with exit code ${s.exitCode}`);
        b.ms.push(s.runMs);
        await page.close();
      }
    }
    for (const b of builds)
      console.log(`${b.name}: fastest ${Math.min(...b.ms).toFixed(0)} ms, median ${median(b.ms).toFixed(0)} ms of ${runs}`);
  } finally {
    await browser.close();
    for (const b of builds) b.server.close();
  }
})().catch((e) => {
  console.error('page_turns.js: ' + e.message);
  process.exit(1);
});
