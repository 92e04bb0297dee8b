// The browser page's speed and size goals, in Debian's headless chromium:
//   node bench/web/page_bench.js SITE_DIR [NATIVE_BUILD_DIR]
// Prints one table row per measure with its goal.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve, launch, waitStatus } = require(path.join(__dirname, '../../tests/web/browser'));

const { execFileSync } = require('child_process');

const site = process.argv[2];
const nativeBuild = process.argv[3]; // a native build with globz and data/, to compare with
if (!site) {
  console.error('usage: node page_bench.js SITE_DIR [NATIVE_BUILD_DIR]');
  process.exit(2);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rows = [];
const row = (what, value, goal, ok) => rows.push([what, value, goal, ok === undefined ? '' : ok ? 'yes' : 'NO']);

// The first pass of a whole run at full speed: Enter at the first prompt at 0.3 s, and at the
// last one at 161 s of virtual time (the shut-down report comes at about 160 s).
const WHOLE_RUN_S = 161;

(async () => {
  // Everything a visitor downloads, the service worker's offline copy included: the page, its
  // scripts, the program in the one form the browser takes (globz, or globz-asyncify where
  // WebAssembly cannot be suspended), the asset files, the timeline, the icons, the manifest
  // and the worker.
  const files = fs.readdirSync(site).filter((f) => fs.statSync(path.join(site, f)).isFile());
  for (const needed of ['sw.js', 'manifest.webmanifest', 'globz.wasm', 'globz-asyncify.wasm', 'index.html'])
    if (!files.includes(needed)) throw new Error(`the site has no ${needed}`);
  const gzip = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
  const visit = (form) => files.filter((f) => !/^globz(-asyncify)?\./.test(f) || f.startsWith(form + '.'));
  const [suspending, unwinding] = ['globz', 'globz-asyncify'].map((form) => visit(form).reduce((n, f) => n + gzip(f), 0));
  row(`a visit, ${visit('globz').length} files with worker and manifest, gzip -9 (KB; the Asyncify form's)`,
    `${(suspending / 1024).toFixed(0)} (${(unwinding / 1024).toFixed(0)})`, '< 1024', Math.max(suspending, unwinding) < 1024 * 1024);

  const { server, url } = await serve(site);
  const browser = await launch();
  try {
    // From the start of navigation to the first picture on the canvas, on a fresh page each time.
    const firsts = [];
    for (let i = 0; i < 5; i++) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.goto(url + '?autoplay');
      const s = await waitStatus(page, (st) => st.firstPictureMs !== null, 'the first picture');
      firsts.push(s.firstPictureMs);
      await context.close();
    }
    const first = median(firsts);
    row('first picture after the page starts loading (ms, median of 5)', first.toFixed(0), '< 1000', first < 1000);

    // The whole demo at full speed, three times, each followed by the native --timedemo when a
    // native build is given: on a loaded machine the fastest of each is the fair comparison.
    {
      let wall = Infinity, exitCode = 0, native = Infinity;
      for (let run = 0; run < 3; run++) {
        const page = await browser.newPage();
        await page.goto(url + `?autoplay&full-speed&keys=${encodeURIComponent(`enter@0.3s enter@${WHOLE_RUN_S}s`)}`);
        // Timed by the page: a poll from here sees the start only at the browser's next turn,
        // tens of milliseconds into the run.
        const s = await waitStatus(page, (st) => st.ended, 'the end of the run', 300000);
        wall = Math.min(wall, s.runMs / 1000);
        exitCode = exitCode || s.exitCode;
        await page.close();
        if (nativeBuild) {
          const out = execFileSync(path.join(nativeBuild, 'globz'),
            ['--timedemo', '--dir', path.join(nativeBuild, 'data')], { encoding: 'utf8' });
          native = Math.min(native, Number(/([\d.]+) wall s/.exec(out)[1]) / 158.861);
        }
      }
      const speed = WHOLE_RUN_S / wall;
      row(`whole run at full speed (x real time; fastest of 3, ${wall.toFixed(2)} s, exit ${exitCode})`, speed.toFixed(0), '>= 100', speed >= 100 && exitCode === 0);
      if (nativeBuild) {
        const ratio = speed * native;
        row(`the same against the native --timedemo alongside (${(1 / native).toFixed(0)} x real time)`, ratio.toFixed(2), '>= 0.5', ratio >= 0.5);
      }
    }

    // Playing in real time: the CPU of the renderer and of the GPU process over 10 s of the
    // rotating picture, with sound. Headless, WebGL runs in software, so the page draws on a 2D
    // canvas; for comparison, WebGL taken anyway (where the GPU process runs the shader).
    const plays = [
      ['2D canvas', ''], ['software WebGL, sharp', '&software-webgl'],
      ['software WebGL, sharp + CRT', '&software-webgl&crt'],
    ];
    for (const [what, query] of plays) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 960 });
      await page.goto(url + '?start-at=rotating_picture' + query);
      await page.waitForSelector('#start:not([hidden])');
      await page.click('#start');
      await waitStatus(page, (s) => s.scene === 7 && !s.seeking, 'the rotating picture');
      const session = await browser.target().createCDPSession();
      const cpu = async () => {
        const { processInfo } = await session.send('SystemInfo.getProcessInfo');
        const sum = (type) => processInfo.filter((p) => p.type === type).reduce((n, p) => n + p.cpuTime, 0);
        return { renderer: sum('renderer'), gpu: sum('GPU') + sum('gpu') };
      };
      const cpu0 = await cpu();
      const t0 = Date.now();
      await new Promise((r) => setTimeout(r, 10000));
      const cpu1 = await cpu();
      const seconds = (Date.now() - t0) / 1000;
      const share = (100 * (cpu1.renderer - cpu0.renderer)) / seconds;
      const gpu = (100 * (cpu1.gpu - cpu0.gpu)) / seconds;
      const s = await waitStatus(page, () => true, '');
      row(`playing, ${what}: renderer processes, share of one core (%)`, share.toFixed(1), '< 15', share < 15);
      row(`playing, ${what}: GPU process, share of one core (%)`, gpu.toFixed(1), '', undefined);
      if (!query)
        row(`sound: queue and output latency (ms; ${s.audioUnderruns} underruns)`, s.audioLatencyMs.toFixed(0), '< 100', s.audioLatencyMs < 100);
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  const w = Math.max(...rows.map((r) => r[0].length));
  console.log(`| ${'measure'.padEnd(w)} | value | goal | met |`);
  console.log(`|${'-'.repeat(w + 2)}|------:|------|-----|`);
  for (const [what, value, goal, ok] of rows) console.log(`| ${what.padEnd(w)} | ${value} | ${goal} | ${ok} |`);
})();
