// The browser page in Debian's chromium, against native headless runs of the same build:
//   node tests/web/page_test.js SITE_DIR NATIVE_BUILD_DIR
// The page runs at full speed (no pacing) wherever a test does not need real time.
'use strict';

const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve, launch, waitStatus } = require('./browser');

const [site, native] = process.argv.slice(2);
if (!site || !native) {
  console.error('usage: node page_test.js SITE_DIR NATIVE_BUILD_DIR');
  process.exit(2);
}
// The player's own timeline: times of the whole run in nanoseconds.
const timeline = JSON.parse(fs.readFileSync(path.join(site, 'timeline.json'), 'utf8'));
timeline.end_ms = timeline.length_ns / 1e6;
for (const s of timeline.scenes) Object.assign(s, { start_ms: s.start_ns / 1e6, retrace: s.first_retrace });
const sceneStart = (name) => timeline.scenes.find((s) => s.name === name);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'globz-page-test-'));
const TRACE_LINE = /^\d+ [0-9a-f]{8} [0-9a-f]{8}$/;

// ---------- native references

// The trace lines and the PNG frame at `retrace` of a native headless run from `scene`.
function nativeRun(scene, retrace) {
  const trace = path.join(work, `${scene}.txt`);
  const frames = path.join(work, scene);
  execFileSync(path.join(native, 'globz'), ['--headless', '--dir', path.join(native, 'data'),
    '--start-at', scene, '--trace', trace, '--frames', frames, '--frame-range', `${retrace}-${retrace}`,
    '--console', 'raw'], { stdio: ['ignore', 'ignore', 'inherit'] });
  const lines = fs.readFileSync(trace, 'utf8').trim().split('\n');
  const frame = decodePng(fs.readFileSync(path.join(frames, `frame-${String(retrace).padStart(6, '0')}.png`)));
  return { lines, frame };
}

// An 8-bit RGB PNG without interlace (what the frames capture writes) to its pixels.
function decodePng(file) {
  let offset = 8;
  let width = 0, height = 0;
  const idat = [];
  while (offset < file.length) {
    const length = file.readUInt32BE(offset);
    const type = file.toString('ascii', offset + 4, offset + 8);
    const data = file.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([data[8], data[9], data[12]], [8, 2, 0], 'an 8-bit RGB PNG without interlace');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, rgb };
}

// ---------- the page

async function openPage(browser, base, query, { intercept, withoutWebGl } = {}) {
  const page = await browser.newPage();
  if (withoutWebGl) {
    await page.evaluateOnNewDocument(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    });
  }
  await page.setViewport({ width: 1024, height: 768 });
  const trace = [];
  page.on('console', (m) => {
    const text = m.text();
    if (TRACE_LINE.test(text)) trace.push(text);
  });
  page.on('pageerror', (e) => console.error('page error: ' + e.message));
  if (intercept) {
    await page.setRequestInterception(true);
    page.on('request', (req) => {
      const answer = intercept(path.basename(new URL(req.url()).pathname));
      if (answer) req.respond(answer);
      else req.continue();
    });
  }
  await page.goto(base + query);
  return { page, trace };
}

async function canvasRgb(page) {
  const data = await page.evaluate(() => window.globz.drawnPicture());
  return { width: data.width, height: data.height, rgb: Buffer.from(data.rgb, 'base64') };
}

// The native frame drawn at the canvas's size as the window draws it.
function nativeDrawing(frame, scaling, crt, width, height) {
  const rgb = execFileSync(path.join(native, 'tests', 'draw_picture'),
    [frame.width, frame.height, scaling, crt ? 1 : 0, width, height].map(String),
    { input: frame.rgb, maxBuffer: width * height * 3 + 1024 });
  return { width, height, rgb };
}

// The largest difference of a colour component between two pictures of the same size.
function largestDifference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the same size');
  let most = 0;
  for (let i = 0; i < a.rgb.length; i++) most = Math.max(most, Math.abs(a.rgb[i] - b.rgb[i]));
  return most;
}

// Light as the eye adds it up: the display's gamma undone, Rec. 709 weights.
function meanLuminance(picture) {
  const linear = (v) => Math.pow(v / 255, 2.2);
  let sum = 0;
  for (let i = 0; i < picture.rgb.length; i += 3)
    sum += 0.2126 * linear(picture.rgb[i]) + 0.7152 * linear(picture.rgb[i + 1]) + 0.0722 * linear(picture.rgb[i + 2]);
  return sum / (picture.rgb.length / 3);
}

const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;
// A seek lands on the first observed retrace at or after its target.
const FRAME_MS = 1000 / 70.086;
const LANDING_MS = 3 * FRAME_MS;

// ---------- the tests

const tests = [];
const test = (name, body) => tests.push({ name, body });

// The same trace as a native run over 500+ retraces, and at the last of them the same picture.
for (const scene of ['block_mosaic', 'greetings']) {
  test(`trace and picture in ${scene} equal a native run's`, async (browser, base) => {
    const pauseAt = sceneStart(scene).retrace + 520;
    const reference = nativeRun(scene, pauseAt);
    const { page, trace } = await openPage(browser, base,
      `?start-at=${scene}&trace&autoplay&full-speed&pause-at=r${pauseAt}&software-webgl`);
    await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, `the pause at r${pauseAt}`);
    const expected = reference.lines.filter((l) => Number(l.split(' ')[0]) <= pauseAt);
    assert.ok(expected.length >= 500, `${expected.length} retraces compared`);
    assert.equal(trace.length, expected.length, 'as many trace lines as the native run');
    assert.deepEqual(trace, expected);
    const shown = await canvasRgb(page);
    assert.equal((await waitStatus(page, () => true, '')).scaling, 'sharp', 'sharp unless asked');
    const drawn = nativeDrawing(reference.frame, 'sharp', false, shown.width, shown.height);
    assert.ok(shown.rgb.equals(drawn.rgb), 'the canvas shows the native frame as the window draws it');
    await page.close();
  });
}

// Each scaling with and without the look, chosen by the URL and then by F9 and F10, against
// the window's drawing of the same native frame.
test('the scalings and the CRT look draw as the window does', async (browser, base) => {
  const scene = 'rotating_slogan';
  const pauseAt = sceneStart(scene).retrace + 40;
  const reference = nativeRun(scene, pauseAt);
  const { page } = await openPage(browser, base, `?start-at=${scene}&autoplay&full-speed&pause-at=r${pauseAt}&scaling=fit&crt&software-webgl`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, `the pause at r${pauseAt}`);
  const steps = [
    [null, 'fit', true], ['F10', 'fit', false], ['F9', 'integer', false], ['F10', 'integer', true],
    ['F9', 'sharp', true], ['F10', 'sharp', false],
  ];
  const plain = {}, looked = {};
  for (const [key, scaling, crt] of steps) {
    if (key) await page.keyboard.press(key);
    const status = await waitStatus(page, (s) => s.scaling === scaling && s.crt === crt, `${key}: ${scaling}${crt ? ' crt' : ''}`);
    assert.equal(status.drawing, 'webgl');
    const shown = await canvasRgb(page);
    const drawn = nativeDrawing(reference.frame, scaling, crt, shown.width, shown.height);
    // Whole-number arithmetic throughout; only the look's gamma curve may round differently.
    const most = largestDifference(shown, drawn);
    assert.ok(most <= (crt ? 1 : 0), `${scaling}${crt ? ' crt' : ''}: a difference of ${most} from the native drawing`);
    (crt ? looked : plain)[scaling] = meanLuminance(shown);
  }
  for (const scaling of ['fit', 'integer', 'sharp']) {
    const ratio = looked[scaling] / plain[scaling];
    assert.ok(near(ratio, 1, 0.1), `${scaling}: the look's brightness ${ratio.toFixed(3)} of the plain picture's`);
  }
  assert.equal((await waitStatus(page, () => true, '')).retrace, pauseAt, 'the keys leave the program alone');

  // A context the browser loses and gives back draws the same picture again.
  await page.evaluate(() => {
    const lose = document.getElementById('screen').getContext('webgl').getExtension('WEBGL_lose_context');
    lose.loseContext();
    setTimeout(() => lose.restoreContext(), 50);
  });
  await page.waitForFunction(() => !document.getElementById('screen').getContext('webgl').isContextLost(), { timeout: 10000 });
  const shown = await canvasRgb(page);
  const drawn = nativeDrawing(reference.frame, 'sharp', false, shown.width, shown.height);
  assert.equal(largestDifference(shown, drawn), 0, 'the picture after the context came back');
  await page.close();
});

// Without WebGL, and where it would run in software (as in this headless browser), the
// page draws on a 2D canvas as large as the picture and lets the browser enlarge it.
for (const [what, options] of [['without WebGL', { withoutWebGl: true }], ['with software WebGL only', {}]]) {
  test(`${what} the page draws the native frame on a 2D canvas`, async (browser, base) => {
    const scene = 'rotating_slogan';
    const pauseAt = sceneStart(scene).retrace + 40;
    const reference = nativeRun(scene, pauseAt);
    const { page } = await openPage(browser, base, `?start-at=${scene}&autoplay&full-speed&pause-at=r${pauseAt}&crt`, options);
    const status = await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, `the pause at r${pauseAt}`);
    assert.equal(status.drawing, '2d');
    const shown = await canvasRgb(page);
    assert.deepEqual([shown.width, shown.height], [reference.frame.width, reference.frame.height]);
    assert.ok(shown.rgb.equals(reference.frame.rgb), 'the canvas holds the native frame');
    await page.close();
  });
}

test('an unknown scaling is said in the page', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay&scaling=round');
  await page.waitForSelector('#message:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#message', (e) => e.textContent), /unknown scaling 'round'/);
  await page.close();
});

test('the player keys, the volume and a timeline click do what they say', async (browser, base) => {
  const start = sceneStart('block_mosaic');
  const pauseAt = start.retrace + 100;
  const { page } = await openPage(browser, base, `?start-at=block_mosaic&autoplay&full-speed&pause-at=r${pauseAt}`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');

  await page.keyboard.press('Period');
  await waitStatus(page, (s) => s.paused && !s.seeking && s.retrace === pauseAt + 1, '. one retrace forward');
  await page.keyboard.press('Comma');
  await waitStatus(page, (s) => s.paused && !s.seeking && s.retrace === pauseAt, ', one retrace back');

  const held = await waitStatus(page, () => true, '');
  await page.keyboard.press('ArrowRight');
  const right = await waitStatus(page, (s) => !s.seeking && s.timeMs >= held.timeMs + 5000, 'Right: 5 s on');
  assert.ok(near(right.timeMs, held.timeMs + 5000, LANDING_MS), `Right went to ${right.timeMs}`);
  assert.ok(right.paused, 'a seek keeps the pause');

  await page.keyboard.press('PageDown');
  const next = await waitStatus(page, (s) => !s.seeking && s.scene === 5, 'Page Down: the next scene');
  assert.ok(near(next.timeMs, sceneStart('rotating_slogan').start_ms, LANDING_MS), `Page Down went to ${next.timeMs}`);

  // A click on the timeline, back to before where the page began (start-at): a fresh run
  // goes there.
  const box = await page.$eval('#timeline', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  const fraction = (start.start_ms + 2000) / timeline.end_ms;
  await page.mouse.click(box.x + fraction * box.w, box.y + box.h / 2);
  const clicked = await waitStatus(page, (s) => !s.seeking && s.scene === 4, 'a click on the timeline');
  const aimed = fraction * timeline.end_ms;
  assert.ok(near(clicked.timeMs, aimed, timeline.end_ms / box.w + LANDING_MS), `the click went to ${clicked.timeMs}, not near ${aimed}`);

  // The slider sets the volume where it is put, not a step towards it.
  await page.$eval('#volume', (e) => { e.value = '30'; e.dispatchEvent(new Event('input', { bubbles: true })); });
  await waitStatus(page, (s) => s.volume === 30, 'the slider at 30%');
  await page.keyboard.press('Digit9');
  await waitStatus(page, (s) => s.volume === 20, '9: the volume down');
  await page.keyboard.press('KeyM');
  await waitStatus(page, (s) => s.muted, 'm: muted');
  assert.equal(await page.$eval('#volume', (e) => e.value), '20', 'the slider shows the volume');

  await page.keyboard.press('Space');
  await waitStatus(page, (s) => !s.paused && s.retrace > clicked.retrace + 20, 'Space plays on');
  await page.keyboard.press('Space');
  const paused = await waitStatus(page, (s) => s.paused, 'Space pauses');
  await new Promise((r) => setTimeout(r, 200));
  const still = await waitStatus(page, (s) => s.paused, 'still paused');
  assert.equal(still.retrace, paused.retrace, 'a pause holds the program');
  await page.close();
});

test('a long seek shows its progress in the bar and leaves the page answering', async (browser, base) => {
  const pauseAt = sceneStart('block_mosaic').retrace + 100;
  const { page } = await openPage(browser, base, `?start-at=block_mosaic&autoplay&full-speed&pause-at=r${pauseAt}`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
  const box = await page.$eval('#timeline', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  await page.mouse.click(box.x + 0.97 * box.w, box.y + box.h / 2);
  // The status is asked for while the replay runs: the page answers, and says how far it is.
  const midway = await waitStatus(page, (s) => s.seekDone !== null, 'progress during the seek');
  assert.ok(midway.seeking && midway.seekDone >= 0 && midway.seekDone < 1, `done ${midway.seekDone}`);
  assert.match(await page.$eval('#scene-name', (e) => e.textContent), /^seeking \d+%$/);
  const landed = await waitStatus(page, (s) => !s.seeking && s.scene === 10, 'the landing');
  assert.equal(landed.seekDone, null, 'no progress once landed');
  assert.ok(landed.seekProgressCalls >= 5, `${landed.seekProgressCalls} progress calls`);
  await page.close();
});

test('Enter starts, Escape ends through the shut-down, Enter leaves, and the page offers to play again', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay&full-speed');
  await waitStatus(page, (s) => s.running && s.firstPictureMs !== null, 'the start-up report');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await waitStatus(page, () => true, '')).scene, 0, 'the program waits for Enter');
  await page.keyboard.press('Enter');
  await waitStatus(page, (s) => s.scene === 2, 'the demo after Enter');
  await page.keyboard.press('Escape');
  await waitStatus(page, (s) => s.screen === 'text' && s.timeMs > 0, 'the shut-down after Escape');
  await waitStatus(page, (s) => s.picture === '640x400', 'the text screen shown');
  assert.equal((await waitStatus(page, () => true, '')).ended, false, 'the program waits for Enter again');
  await page.keyboard.press('Enter');
  const ended = await waitStatus(page, (s) => s.ended, 'the end after Enter');
  assert.equal(ended.exitCode, 0);
  assert.equal(await page.$eval('#ended', (e) => !e.hidden), true, 'play again is offered');
  await page.click('#again');
  await waitStatus(page, (s) => s.running && !s.ended, 'a new run');
  await page.close();
});

test('a click on the start overlay starts the demo in real time, with a running audio context', async (browser, base) => {
  const { page } = await openPage(browser, base, '');
  await page.waitForSelector('#start:not([hidden])');
  assert.notEqual((await waitStatus(page, () => true, '')).audio, 'running', 'no sound before a gesture');
  await page.click('#start');
  await waitStatus(page, (s) => s.audio === 'running', 'a running audio context');
  // The click answered the first prompt too.
  const playing = await waitStatus(page, (s) => s.scene === 1 && s.timeMs > 500, 'the first scene');
  assert.ok(playing.timeMs < 5000, 'paced to real time');
  await page.close();
});

test('a tap answers the prompt, and a hidden tab pauses until it is shown again', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay');
  await page.setViewport({ width: 800, height: 600, hasTouch: true });
  await waitStatus(page, (s) => s.running && s.firstPictureMs !== null, 'the start-up report');
  await page.touchscreen.tap(400, 200);
  await waitStatus(page, (s) => s.scene === 1, 'the first scene after a tap');
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const hidden = await waitStatus(page, (s) => s.paused, 'the pause while hidden');
  await new Promise((r) => setTimeout(r, 200));
  assert.equal((await waitStatus(page, () => true, '')).retrace, hidden.retrace, 'nothing runs while hidden');
  await setHidden(false);
  await waitStatus(page, (s) => !s.paused && s.retrace > hidden.retrace, 'playing again when shown');
  await page.close();
});

const failures = [
  ['a missing asset file', (name) => (name === 'zupip.pak' ? { status: 404, body: 'not found' } : null), /zupip\.pak \(404/],
  ['a missing program', (name) => (name === 'globz.wasm' ? { status: 404, body: 'not found' } : null), /globz\.wasm/],
  ['a damaged program', (name) => (name === 'globz.wasm' ? { status: 200, contentType: 'application/wasm', body: 'not wasm' } : null), /globz\.wasm|could not start/],
];
for (const [what, intercept, message] of failures) {
  test(`${what} is said in the page`, async (browser, base) => {
    const { page } = await openPage(browser, base, '?autoplay', { intercept });
    await page.waitForSelector('#message:not([hidden])', { timeout: 20000 });
    const shown = await page.$eval('#message', (e) => e.textContent);
    assert.match(shown, message);
    assert.equal((await waitStatus(page, () => true, '')).running, false);
    await page.close();
  });
}

(async () => {
  const { server, url } = await serve(site);
  const browser = await launch();
  let failed = 0;
  try {
    for (const t of tests) {
      const began = Date.now();
      try {
        await t.body(browser, url);
        console.log(`ok - ${t.name} (${Date.now() - began} ms)`);
      } catch (e) {
        failed++;
        console.log(`FAILED - ${t.name}\n  ${e.stack.split('\n').slice(0, 3).join('\n  ')}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`browser: ${tests.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
