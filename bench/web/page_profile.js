// Where a whole full-speed run of the page spends its time, by chromium's sampling profiler:
// each function's own time within the run, the largest first. Names need a build that keeps
// them, e.g.
//   emcmake cmake -S . -B build-web-names -DCMAKE_BUILD_TYPE=Release \
//       -DGLOBZ_NATIVE_DIR=build -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build build-web-names
//   node bench/web/page_profile.js build-web-names/site [ROWS]
'use strict';

const fs = require('fs');
const path = require('path');
const { serve, launch, waitStatus } = require(path.join(__dirname, '../../tests/web/browser'));

const [site, rows = '40'] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'index.html')) || !(Number(rows) >= 1)) {
  console.error('usage: node page_profile.js SITE_DIR [ROWS]');
  process.exit(2);
}

(async () => {
  const { server, url } = await serve(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 }); // microseconds
    await cdp.send('Profiler.start');
    await page.goto(url + `?autoplay&full-speed&keys=${encodeURIComponent('enter@0.3s enter@161s')}`);
    const status = await waitStatus(page, (s) => s.ended, 'the end of the run', 300000);
    const { profile } = await cdp.send('Profiler.stop');

    // The run is the span of the samples whose stack holds the player's run.
    const node = new Map(profile.nodes.map((n) => [n.id, n]));
    const parent = new Map();
    for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
    const inRun = (id) => {
      for (let at = id; at !== undefined; at = parent.get(at))
        if (node.get(at).callFrame.functionName.startsWith('host::Player::run')) return true;
      return false;
    };
    const times = [];
    profile.timeDeltas.reduce((t, d) => (times.push(t + d), t + d), profile.startTime);
    const within = profile.samples.map((id, i) => i).filter((i) => inRun(profile.samples[i]));
    if (within.length === 0) throw new Error('no sample in the run: a build with --profiling-funcs?');
    const [first, last] = [times[within[0]], times[within[within.length - 1]]];
    const own = new Map();
    let total = 0;
    profile.samples.forEach((id, i) => {
      if (times[i] < first || times[i] > last) return;
      const d = profile.timeDeltas[i + 1] || 0;
      const f = node.get(id).callFrame;
      const name = f.functionName || `(${path.basename(f.url) || 'native'})`;
      own.set(name, (own.get(name) || 0) + d);
      total += d;
    });
    console.log(`the run: ${status.runMs.toFixed(0)} ms as the page timed it, ${(total / 1000).toFixed(0)} ms sampled`);
    for (const [name, us] of [...own].sort((a, b) => b[1] - a[1]).slice(0, Number(rows)))
      console.log(`${(us / 1000).toFixed(1).padStart(7)} ms  ${name}`);
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error('page_profile.js: ' + e.message);
  process.exit(1);
});
