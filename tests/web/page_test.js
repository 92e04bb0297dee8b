// The browser page in Debian's chromium and firefox-esr, against native headless runs of the
// same build:
//   node tests/web/page_test.js SITE_DIR NATIVE_BUILD_DIR
// GLOBZ_BROWSERS=chromium (or firefox, or chromium-asyncify) runs one of them, GLOBZ_TESTS=REGEX
// the tests it names.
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
// The player's own timeline: times of the whole run in nanoseconds (here also in ms).
const timeline = JSON.parse(fs.readFileSync(path.join(site, 'timeline.json'), 'utf8'));
timeline.end_ms = timeline.length_ns / 1e6;
for (const s of timeline.scenes) Object.assign(s, { start_ms: s.start_ns / 1e6, retrace: s.first_retrace });
const sceneStart = (name) => timeline.scenes.find((s) => s.name === name);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'globz-page-test-'));
const TRACE_LINE = /^\d+ [0-9a-f]{8} [0-9a-f]{8}$/;

// ---------- native references

// The trace lines and the PNG frame at `retrace` of a native headless run from `scene` (or
// any place --start-at takes).
function nativeRun(scene, retrace) {
  const name = scene.replace(/[^a-z0-9_]/gi, '-');
  const trace = path.join(work, `${name}.txt`);
  const frames = path.join(work, name);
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

// A page in a browser context of its own, closed with it: no service worker or cache of another
// test's page on the same origin.
async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (browser.withoutStackSwitching) {
    await page.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
      delete WebAssembly.promising;
    });
  }
  page.close = () => context.close();
  return page;
}

// Without a service worker unless `offline` asks for one: workers starting and stopping on the
// one origin of the tests only cost time and make chromium's targets come and go.
async function openPage(browser, base, query, { withoutWebGl, viewport, offline } = {}) {
  const page = await freshPage(browser);
  if (!offline) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'serviceWorker', { configurable: true, get: () => undefined });
    });
  }
  if (withoutWebGl) {
    await page.evaluateOnNewDocument(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    });
  }
  await page.setViewport(viewport || { width: 1024, height: 768 });
  const trace = [];
  page.on('console', (m) => {
    const text = m.text();
    if (TRACE_LINE.test(text)) trace.push(text);
  });
  page.on('pageerror', (e) => console.error('page error: ' + e.message));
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
const test = (name, body, skip) => tests.push({ name, body, skip });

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
    const { drawing, scaling } = await waitStatus(page, () => true, '');
    // (Headless firefox-esr gives no WebGL: there the 2D canvas holds the frame itself.)
    if (drawing === 'webgl') assert.equal(scaling, 'sharp', 'sharp unless asked');
    const drawn = drawing === 'webgl' ? nativeDrawing(reference.frame, 'sharp', false, shown.width, shown.height) : reference.frame;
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
    // Whole-number arithmetic throughout, and the look's tables are the window's own.
    const most = largestDifference(shown, drawn);
    assert.equal(most, 0, `${scaling}${crt ? ' crt' : ''}: a difference of ${most} from the native drawing`);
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
}, (kind) => kind === 'firefox' && 'headless firefox-esr gives the page no WebGL');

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

// The inspector's panel of a paused retrace, as the native drawing has it; the time strip
// (its share of each frame since the screen began to watch) is left out.
test('F2 shows the inspector\'s panel as the native drawing has it, and its button hides it', async (browser, base) => {
  const scene = 'title_flame';
  const number = timeline.scenes.findIndex((s) => s.name === scene) + 1;
  const pauseAt = sceneStart(scene).retrace + 489;
  const { page } = await openPage(browser, base, `?start-at=${scene}&autoplay&full-speed&pause-at=r${pauseAt}`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, `the pause at r${pauseAt}`);
  await page.keyboard.press('F2');
  await page.waitForFunction(() => window.globzInspector.shown(), { timeout: 10000 });
  const shown = await page.evaluate(() => {
    const c = document.getElementById('inspector');
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < rgba.length; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { width: c.width, height: c.height, rgb: btoa(s) };
  });
  assert.deepEqual([shown.width, shown.height], [640, 480]);
  const rgb = Buffer.from(shown.rgb, 'base64');
  const drawn = execFileSync(path.join(native, 'tests', 'draw_panel'),
    [path.join(native, 'data'), String(number), String(pauseAt)], { maxBuffer: 640 * 480 * 3 + 1024 });
  const stripRows = [356, 430];
  let differing = 0;
  for (let y = 0; y < 480; y++) {
    if (y >= stripRows[0] && y < stripRows[1]) continue;
    const row = y * 640 * 3;
    if (!rgb.subarray(row, row + 640 * 3).equals(drawn.subarray(row, row + 640 * 3))) differing++;
  }
  assert.equal(differing, 0, `${differing} rows differ from the native panel`);
  await page.click('#inspect');
  await page.waitForFunction(() => !window.globzInspector.shown(), { timeout: 10000 });
  assert.equal((await waitStatus(page, () => true, '')).retrace, pauseAt, 'the panel leaves the program alone');
  await page.close();
});

test('an unknown scaling is said in the page', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay&scaling=round');
  await page.waitForSelector('#message:not([hidden])', { timeout: 20000 });
  assert.match(await page.$eval('#message', (e) => e.textContent), /unknown scaling 'round'/);
  await page.close();
});

test('the player keys, the volume and a timeline click do what they say', async (browser, base) => {
  const start = sceneStart('block_mosaic');
  const pauseAt = start.retrace + 100;
  // In real time, not at full speed: there the run, played on by Space, could reach its end
  // before the page has seen it play and sent the second Space.
  const { page } = await openPage(browser, base, `?start-at=block_mosaic&autoplay&pause-at=r${pauseAt}`);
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
  // The system's media controls show the scene.
  assert.equal(await page.evaluate(() => navigator.mediaSession.metadata.title), 'globz: 5 rotating slogan');

  // A click on the timeline, back to before where the page began (start-at): a fresh run
  // goes there.
  const box = await page.$eval('#timeline', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  const fraction = (start.start_ms + 2000) / timeline.end_ms;
  await page.mouse.click(box.x + fraction * box.w, box.y + box.h / 2);
  const clicked = await waitStatus(page, (s) => !s.seeking && s.scene === 4, 'a click on the timeline');
  const aimed = fraction * timeline.end_ms;
  assert.ok(near(clicked.timeMs, aimed, timeline.end_ms / box.w + LANDING_MS), `the click went to ${clicked.timeMs}, not near ${aimed}`);

  await page.select('#speed', '0.5');
  await waitStatus(page, (s) => s.speed === 0.5, 'the speed menu: half speed');
  await page.keyboard.press('BracketRight');
  await waitStatus(page, (s) => s.speed === 0.75, '] a step faster');
  assert.equal(await page.$eval('#speed', (e) => e.value), '0.75', 'the menu shows the speed');

  // The slider sets the volume where it is put, not a step towards it.
  await page.$eval('#volume', (e) => { e.value = '30'; e.dispatchEvent(new Event('input', { bubbles: true })); });
  await waitStatus(page, (s) => s.volume === 30, 'the slider at 30%');
  await page.keyboard.press('Digit9');
  await waitStatus(page, (s) => s.volume === 20, '9: the volume down');
  await page.keyboard.press('KeyM');
  await waitStatus(page, (s) => s.muted, 'm: muted');
  assert.equal(await page.$eval('#volume', (e) => e.value), '20', 'the slider shows the volume');

  await page.keyboard.press(' ');
  await waitStatus(page, (s) => !s.paused && s.retrace > clicked.retrace + 20, 'Space plays on');
  await page.keyboard.press(' ');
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
  // (At full speed the demo may be anywhere by the time it is looked at.)
  await waitStatus(page, (s) => s.timeMs > 0, 'the demo after Enter');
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

test('a click on the start overlay starts the demo in real time, with a running audio context', async (browser, base, kind) => {
  const { page } = await openPage(browser, base, '');
  await page.waitForSelector('#start:not([hidden])');
  assert.notEqual((await waitStatus(page, () => true, '')).audio, 'running', 'no sound before a gesture');
  await page.waitForFunction(() => document.getElementById('start-text').textContent.startsWith('click'));
  await page.click('#start');
  if (kind === 'firefox') {
    // Without a sound server firefox-esr keeps the context suspended; the page says so.
    const s = await waitStatus(page, (st) => st.audio === 'running' || st.notes.includes('sound'), 'sound, or the note that there is none');
    if (s.audio !== 'running') console.log(`  ${kind}: the audio context stays ${s.audio} here (no sound device); the page says so`);
  } else {
    await waitStatus(page, (s) => s.audio === 'running', 'a running audio context');
  }
  // The click answered the first prompt too.
  const playing = await waitStatus(page, (s) => s.scene === 1 && s.timeMs > 500, 'the first scene');
  assert.ok(playing.timeMs < 5000, 'paced to real time');
  await page.close();
});

// A click on the picture at a prompt answers it, as a tap does; elsewhere it pauses and plays.
const TOUCH_SKIP = (kind) => kind === 'firefox' && "firefox-esr's WebDriver BiDi cannot make touch events here";
for (const how of ['click', 'tap']) {
  test(`a ${how} on the picture answers the prompts, and pauses and plays between them`, async (browser, base) => {
    const { page } = await openPage(browser, base, '?autoplay', { viewport: { width: 800, height: 600, hasTouch: how === 'tap' } });
    await waitStatus(page, (s) => s.running && s.firstPictureMs !== null, 'the start-up report');
    const press = () => (how === 'tap' ? page.touchscreen.tap(400, 200) : page.mouse.click(400, 200));
    await press();
    await waitStatus(page, (s) => s.scene === 1, `the first scene after a ${how}`);
    await press();
    await waitStatus(page, (s) => s.paused, `a ${how} pauses`);
    await press();
    await waitStatus(page, (s) => !s.paused, `a ${how} plays on`);
    await page.keyboard.press('Escape');
    await waitStatus(page, (s) => s.screen === 'text' && s.timeMs > 0 && s.picture === '640x400', 'the shut-down report');
    await press();
    await waitStatus(page, (s) => s.ended, `the end after a ${how} at the last prompt`);
    await page.close();
  }, how === 'tap' ? TOUCH_SKIP : undefined);
}

test('a hidden tab pauses until it is shown again', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay');
  await waitStatus(page, (s) => s.running && s.firstPictureMs !== null, 'the start-up report');
  await page.keyboard.press('Enter');
  await waitStatus(page, (s) => s.scene === 1, 'the first scene');
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  // Reported paused at once; the player holds at its next frame.
  await waitStatus(page, (s) => s.paused, 'the pause while hidden');
  await new Promise((r) => setTimeout(r, 200));
  const hidden = await waitStatus(page, () => true, '');
  await new Promise((r) => setTimeout(r, 200));
  assert.equal((await waitStatus(page, () => true, '')).retrace, hidden.retrace, 'nothing runs while hidden');
  await setHidden(false);
  await waitStatus(page, (s) => !s.paused && s.retrace > hidden.retrace, 'playing again when shown');
  await page.close();
});

// ---------- layout, pointer, keyboard, accessibility

const CONTROLS = ['#timeline', '#play', '#time', '#scene-name', '#mute', '#volume', '#speed', '#share', '#full'];
// The boxes of the bar's controls that are shown, and whether the current scene's name fits.
const controlBoxes = (page) => page.evaluate((selectors) => selectors.flatMap((sel) => {
  const e = document.querySelector(sel);
  const r = e.getBoundingClientRect();
  if (!e.offsetParent || r.width === 0) return [];
  return [{ sel, x: r.x, y: r.y, w: r.width, h: r.height, cut: e.scrollWidth > e.clientWidth + 1 }];
}), CONTROLS);

const VIEWPORTS = [
  [320, 568, true], [390, 844, true], [844, 390, true], [1920, 1080, false],
];
for (const [width, height, touch] of VIEWPORTS) {
  test(`at ${width} x ${height} the bar fits and nothing overlaps${touch ? ' (touch targets of 44 px in chromium)' : ''}`, async (browser, base, kind) => {
    const pauseAt = sceneStart('rotating_picture').retrace + 50;
    // (firefox-esr's WebDriver BiDi emulates no touch screen: there the same sizes with a mouse.)
    const withTouch = touch && kind === 'chromium';
    const { page } = await openPage(browser, base, `?start-at=rotating_picture&autoplay&full-speed&pause-at=r${pauseAt}`,
      { viewport: { width, height, hasTouch: withTouch, isMobile: withTouch } });
    await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
    assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), withTouch, 'a touch screen as asked');
    const boxes = await controlBoxes(page);
    const shown = boxes.map((b) => b.sel);
    for (const sel of ['#timeline', '#play', '#time', '#scene-name', '#mute', '#share', '#full']) assert.ok(shown.includes(sel), `${sel} shown`);
    for (const b of boxes) {
      assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= width + 0.5 && b.y + b.h <= height + 0.5, `${b.sel} inside the viewport: ${JSON.stringify(b)}`);
      if (withTouch && !['#time', '#scene-name', '#timeline'].includes(b.sel))
        assert.ok(b.w >= 44 && b.h >= 44, `${b.sel} is ${b.w} x ${b.h}, under 44 px`);
    }
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        const apart = a.x + a.w <= b.x + 0.5 || b.x + b.w <= a.x + 0.5 || a.y + a.h <= b.y + 0.5 || b.y + b.h <= a.y + 0.5;
        assert.ok(apart, `${a.sel} and ${b.sel} overlap`);
      }
    }
    assert.equal(boxes.find((b) => b.sel === '#scene-name').cut, false, 'the current scene\'s name is whole');
    assert.equal(await page.$eval('#scene-name', (e) => e.textContent), 'rotating picture');
    // The timeline's names: whole, a number, or none, never cut.
    const labels = await page.$$eval('.scene span', (spans) => spans.map((e) => e.textContent));
    labels.forEach((l, i) => assert.ok(l === '' || l === String(i + 1) || l === `${i + 1} ${timeline.scenes[i].name.replace(/_/g, ' ')}`, `label ${l}`));
    await page.close();
  });
}

// What the page was given that cannot be, or how the run failed, each in one line with the
// command line's exit code.
const said = [
  ['a damaged timeline', '?autoplay',
    (name) => (name === 'timeline.json' ? { status: 200, type: 'application/json', body: '{"scenes": [' } : null),
    /timeline\.json is damaged/, null],
  ['a NUL in a value', '?autoplay&full-speed&keys=enter%00@1s', null, /keys: the value holds a NUL byte/, null],
  ['a start-at past the end', '?autoplay&full-speed&start-at=r99999999', null, /ended before retrace 99999999/, 2],
  ['a pause-at past the end', '?autoplay&full-speed&pause-at=r99999999&keys=enter@0.2s%20escape@r5%20enter@1s', null,
    /pause-at r99999999 is past the run's last retrace/, 0],
  ['a short asset file', '?autoplay&full-speed',
    (name) => (name === 'flat1.pak' ? { status: 200, type: 'application/octet-stream', body: 'PKH' } : null),
    /run-time error 100\): flat1\.pak is 3 bytes long/, 100],
];
for (const [what, query, intercept, message, exitCode] of said) {
  test(`${what} is said in the page`, async (browser, base) => {
    // A file answered for: a server of its own for this page.
    const own = intercept ? await serve(site, { answer: intercept }) : null;
    const { page } = await openPage(browser, own ? own.url : base, query);
    try {
      await page.waitForSelector('#message:not([hidden])', { timeout: 60000 });
      assert.match(await page.$eval('#message', (e) => e.textContent), message);
      if (exitCode !== null) {
        const status = await waitStatus(page, (s) => s.ended, 'the end of the run');
        assert.equal(status.exitCode, exitCode);
      }
    } finally {
      await page.close();
      if (own) own.server.close();
    }
  });
}

test('a tap where the faded bar was only shows it, and does not seek', async (browser, base) => {
  const { page } = await openPage(browser, base, '?start-at=credits&autoplay',
    { viewport: { width: 390, height: 844, hasTouch: true, isMobile: true } });
  await waitStatus(page, (s) => s.scene === 3 && !s.seeking, 'the credits');
  await page.waitForSelector('#bar.faded', { timeout: 10000 });
  const box = await page.$eval('#timeline', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  const before = await waitStatus(page, () => true, '');
  await page.touchscreen.tap(box.x + 0.7 * box.w, box.y + box.h / 2);
  await page.waitForSelector('#bar:not(.faded)');
  await new Promise((r) => setTimeout(r, 300));
  const after = await waitStatus(page, () => true, '');
  assert.ok(!after.seeking && after.scene === 3 && after.timeMs - before.timeMs < 2000, `the tap moved from ${before.timeMs} to ${after.timeMs}`);
  assert.equal(after.paused, false, 'nor paused');
  await page.close();
}, TOUCH_SKIP);

test('Tab reaches every control in order, Enter and Space press them, the timeline is a slider in seconds', async (browser, base) => {
  const scene = sceneStart('greetings');
  const pauseAt = scene.retrace + 100;
  // In real time, so that the demo is still there when Enter plays it.
  const { page } = await openPage(browser, base, `?start-at=greetings&autoplay&pause-at=r${pauseAt}`);
  const held = await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
  const order = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(order, ['timeline', 'play', 'mute', 'volume', 'speed', 'share', 'inspect', 'full']);
  assert.ok(await page.evaluate(() => document.activeElement.matches(':focus-visible')), 'a visible focus ring');

  const aria = () => page.$eval('#timeline', (e) => ['aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-valuetext'].map((a) => e.getAttribute(a)));
  const seconds = Math.floor(held.timeMs / 1000);
  const text = (s) => `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  assert.deepEqual(await aria(), ['0', String(Math.floor(timeline.end_ms / 1000)), String(seconds), `${text(seconds)}, 8 greetings`]);
  await page.focus('#timeline');
  await page.keyboard.press('ArrowRight');
  const right = await waitStatus(page, (s) => !s.seeking && s.timeMs >= held.timeMs + 4000, 'Right on the slider: 5 s on');
  assert.ok(near(right.timeMs, held.timeMs + 5000, LANDING_MS), `Right went to ${right.timeMs}`);
  assert.equal((await aria())[2], String(Math.floor(right.timeMs / 1000)));

  await page.keyboard.press('Tab');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'timeline', 'Shift+Tab goes back');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await waitStatus(page, (s) => !s.paused, 'Enter on the play button plays');
  assert.equal(await page.$eval('#play', (e) => e.getAttribute('aria-label')), 'pause');
  await page.keyboard.press(' ');
  await waitStatus(page, (s) => s.paused, 'Space on it pauses');
  assert.equal(await page.$eval('#play', (e) => e.getAttribute('aria-label')), 'play');
  await page.keyboard.press('Tab');
  assert.equal(await page.$eval('#mute', (e) => e.getAttribute('aria-pressed')), 'false');
  await page.keyboard.press('Enter');
  await waitStatus(page, (s) => s.muted, 'Enter on mute mutes');
  await page.waitForFunction(() => document.getElementById('mute').getAttribute('aria-pressed') === 'true');
  await page.close();
});

test('the page has no WCAG 2.1 AA or best-practice violations, with its bar shown', async (browser, base) => {
  const pauseAt = sceneStart('credits').retrace + 200;
  const { page } = await openPage(browser, base, `?start-at=credits&autoplay&full-speed&pause-at=r${pauseAt}`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
  await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
  }).then((r) => r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)));
  assert.deepEqual(result, [], result.join("; "));
  await page.close();
});

// ---------- loading, messages, links, offline

test('the start overlay shows the loading on a slow line, the bar is there at once', async (browser) => {
  const { server, url } = await serve(site, { delayMs: 400, bytesPerSecond: 400 * 1024 });
  try {
    const { page } = await openPage(browser, url, '');
    await page.waitForSelector('#start:not([hidden])');
    assert.ok(await page.$eval('#bar', (e) => e.offsetHeight > 0 && !e.classList.contains('faded')), 'the bar shown');
    const seen = new Set();
    for (;;) {
      const [text, value] = await page.evaluate(() => [document.getElementById('progress-text').textContent, document.getElementById('progress').value]);
      if (text) seen.add(`${text} ${value.toFixed(2)}`);
      if (await page.$eval('#start-text', (e) => e.textContent.startsWith('click'))) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(seen.size >= 5, `the progress seen: ${[...seen].join(' | ')}`);
    assert.ok([...seen].some((t) => / of \d/.test(t)), 'in KB of the whole');
    await page.close();
  } finally {
    server.close();
  }
});

test('a page opened as a file names the cause and the fix, or plays', async (browser, base, kind) => {
  const page = await freshPage(browser);
  await page.goto('file://' + path.resolve(site, 'index.html') + '?autoplay&full-speed');
  const s = await waitStatus(page, (st) => st.error !== null || st.running, 'a message or the run');
  if (kind === 'chromium') assert.match(s.error || '', /file:\/\/.*scripts\/web/s);
  else if (s.error) assert.match(s.error, /file:\/\/.*scripts\/web/s);
  await page.close();
});

test('without WebGL, the CRT look and F9 say why they do nothing', async (browser, base) => {
  const pauseAt = sceneStart('rotating_slogan').retrace + 10;
  const { page } = await openPage(browser, base, `?start-at=rotating_slogan&autoplay&full-speed&pause-at=r${pauseAt}&crt`, { withoutWebGl: true });
  const s = await waitStatus(page, (st) => st.paused && st.retrace === pauseAt, 'the pause');
  assert.equal(s.drawing, '2d');
  assert.match(await page.$eval('#notes', (e) => e.textContent), /need WebGL/);
  await page.evaluate(() => document.querySelector('[data-note="look"]').remove());
  await page.keyboard.press('F9');
  await page.waitForSelector('[data-note="look"]');
  await page.close();
});

test('without Web Audio the page says there is no sound', async (browser, base) => {
  const { page } = await openPage(browser, base, '?autoplay&start-at=credits');
  await page.evaluateOnNewDocument(() => { delete window.AudioContext; });
  await page.reload();
  const s = await waitStatus(page, (st) => st.running && st.notes.includes('sound'), 'the note');
  assert.equal(s.audio, 'none');
  assert.match(await page.$eval('#notes', (e) => e.textContent), /No sound/);
  await page.close();
});

test('F and a double click toggle full screen, and Escape there only leaves it', async (browser, base, kind) => {
  const pauseAt = sceneStart('credits').retrace + 20;
  const { page } = await openPage(browser, base, `?start-at=credits&autoplay&full-speed&pause-at=r${pauseAt}`);
  await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
  const full = () => page.evaluate(() => document.fullscreenElement !== null);
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
  assert.equal(await page.$eval('#full', (e) => e.getAttribute('aria-label')), 'exit full screen');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 10000 });
  await new Promise((r) => setTimeout(r, 300));
  const s = await waitStatus(page, () => true, '');
  assert.ok(s.running && s.screen === 'graphics' && s.retrace === pauseAt, 'the demo goes on where it was');
  if (kind === 'firefox') {
    console.log(`  ${kind}: the double click is not tried: its WebDriver BiDi makes no dblclick event`);
    await page.close();
    return;
  }
  await page.mouse.click(500, 300, { clickCount: 1 });
  await page.mouse.click(500, 300, { clickCount: 2 });
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
  assert.equal(await full(), true);
  await page.close();
});

test('a link to this moment opens there, with the native run\'s trace from there', async (browser, base) => {
  const pauseAt = sceneStart('rotating_picture').retrace + 700;
  const { page } = await openPage(browser, base, `?start-at=rotating_picture&autoplay&full-speed&pause-at=r${pauseAt}`);
  const held = await waitStatus(page, (s) => s.paused && s.retrace === pauseAt, 'the pause');
  await page.click('#share');
  const { shareLink } = await waitStatus(page, (s) => s.shareLink !== '', 'the link');
  const seconds = Math.floor(held.timeMs / 1000);
  const moment = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  assert.equal(shareLink, `${base}?t=${moment}`);
  await page.close();
  // Both forms land on the same retrace (one page at a time: a hidden one pauses); the trace
  // from there is the native run's.
  const firsts = [];
  let trace = null;
  for (const link of [`${shareLink}&trace&autoplay&full-speed`, `${base}?trace&autoplay&full-speed#t=${moment}`]) {
    const opened = await openPage(browser, '', link);
    await waitStatus(opened.page, (s) => s.retrace > 0 && opened.trace.length >= 300, '300 retraces from the landing');
    firsts.push(Number(opened.trace[0].split(' ')[0]));
    trace = trace || opened.trace.slice(0, 300);
    await opened.page.close();
  }
  assert.equal(firsts[0], firsts[1], '?t= and #t= land on the same retrace');
  const reference = nativeRun(moment, firsts[0] + 300);
  // The native run from the same moment lands where the page did.
  assert.deepEqual(trace, reference.lines.slice(0, 300));
});

test('visited once, the page plays again without a network', async (browser, _base, kind) => {
  const { server, url } = await serve(site);
  const page = await freshPage(browser);
  await page.goto(url + '?autoplay&full-speed');
  await waitStatus(page, (s) => s.running, 'the run');
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => caches.open('globz-site').then((c) => c.keys()).then((k) => k.length >= 16), { timeout: 20000 });
  await new Promise((resolve) => server.close(resolve));
  server.closeAllConnections?.();
  await page.goto(url + '?autoplay&full-speed&start-at=credits');
  // At full speed the run may be past the credits, at the last prompt, by the first look.
  const credits = sceneStart('credits').retrace;
  const s = await waitStatus(page, (st) => st.scene >= 3 || st.retrace >= credits || st.error, 'the credits, offline');
  assert.equal(s.error, null);
  await page.close();
});

test('embedded in another site\'s page, the picture and the bar play, without an offline copy', async (browser) => {
  // Both on servers of their own: no worker from another test on the page's origin.
  const ours = await serve(site);
  const embed = `${ours.url}?embed&autoplay&full-speed&start-at=credits`;
  const host = `<!DOCTYPE html><html lang="en"><title>host</title><iframe src="${embed}" width="640" height="480" allow="autoplay; fullscreen" allowfullscreen title="globz"></iframe>`;
  const { server, url } = await serve(site, { answer: (name) => (name === 'host.html' ? { status: 200, type: 'text/html', body: host } : null) });
  try {
    const page = await freshPage(browser);
    await page.goto(url + 'host.html');
    const frame = await (await page.waitForSelector('iframe')).contentFrame();
    // (At full speed it may be past the scenes by the time it is looked at.)
    await frame.waitForFunction((credits) => window.globz && window.globz.status().timeMs >= credits, { timeout: 30000 }, sceneStart('credits').start_ms);
    const seen = await frame.evaluate(async () => ({
      embed: document.body.classList.contains('embed'),
      bar: document.getElementById('bar').offsetHeight > 0,
      manifest: document.querySelector('link[rel="manifest"]') !== null,
      worker: navigator.serviceWorker ? (await navigator.serviceWorker.getRegistrations()).length : 0,
    }));
    assert.deepEqual(seen, { embed: true, bar: true, manifest: false, worker: 0 }, JSON.stringify(seen));
    await page.close();
  } finally {
    server.close();
    ours.server.close();
  }
});

// Each on a server of its own that answers so for one file.
const failures = [
  ['a missing asset file', (name) => (name === 'zupip.pak' ? { status: 404, body: 'not found' } : null), /zupip\.pak \(404/],
  ['a missing program', (name) => (name === 'globz.wasm' ? { status: 404, body: 'not found' } : null), /globz\.wasm/],
  ['a damaged program', (name) => (name === 'globz.wasm' ? { status: 200, type: 'application/wasm', body: 'not wasm' } : null), /globz\.wasm|could not start/],
];
for (const [what, answer, message] of failures) {
  test(`${what} is said in the page`, async (browser) => {
    const { server, url } = await serve(site, { answer });
    try {
      const { page } = await openPage(browser, url, '?autoplay');
      await page.waitForSelector('#message:not([hidden])', { timeout: 20000 });
      const shown = await page.$eval('#message', (e) => e.textContent);
      assert.match(shown, message);
      assert.equal((await waitStatus(page, () => true, '')).running, false);
      await page.close();
    } finally {
      server.close();
    }
  });
}

// Each test in each browser, unless it says why not (`skip(kind)` gives the reason). The two
// browsers run side by side: most of a test is waiting for the page, so together they take
// little longer than one alone.
// chromium-asyncify is chromium as a browser that cannot suspend WebAssembly sees the page: the
// program's Asyncify form, in the tests of the program's own behaviour (one scene's trace: the
// other and the link to a moment add nothing that form could get wrong on its own).
const BROWSERS = (process.env.GLOBZ_BROWSERS || 'chromium,firefox,chromium-asyncify').split(',');
const ASYNCIFY_TESTS = /in greetings equal a native run's|player keys|a long seek|Enter starts|visited once/;
async function runIn(kind, url, tally) {
  const asyncify = kind === 'chromium-asyncify';
  const browser = await launch(asyncify ? 'chromium' : kind);
  browser.withoutStackSwitching = asyncify;
  try {
    for (const t of tests) {
      if (process.env.GLOBZ_TESTS && !new RegExp(process.env.GLOBZ_TESTS).test(t.name)) continue;
      if (asyncify && !ASYNCIFY_TESTS.test(t.name)) continue;
      const why = t.skip && t.skip(kind);
      if (why) {
        console.log(`skipped - ${kind}: ${t.name}: ${why}`);
        continue;
      }
      const began = Date.now();
      try {
        await t.body(browser, url, kind);
        tally.passed++;
        console.log(`ok - ${kind}: ${t.name} (${Date.now() - began} ms)`);
      } catch (e) {
        tally.failed++;
        console.log(`FAILED - ${kind}: ${t.name}\n  ${e.stack.split('\n').slice(0, 3).join('\n  ')}`);
      }
    }
  } finally {
    await browser.close();
  }
}
(async () => {
  const { server, url } = await serve(site);
  const tally = { passed: 0, failed: 0 };
  try {
    const ran = await Promise.allSettled(BROWSERS.map((kind) => runIn(kind, url, tally)));
    for (const [i, r] of ran.entries()) {
      if (r.status === 'rejected') {
        tally.failed++;
        console.log(`FAILED - ${BROWSERS[i]}: could not run: ${r.reason && r.reason.message}`);
      }
    }
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`browser: ${tally.passed} passed, ${tally.failed} failed`);
  process.exit(tally.failed ? 1 : 0);
})();
