// The page around the player: loading, the canvas, Web Audio, the keyboard, the pointer and
// touch, the control bar, links to a moment, the system's media controls. The player itself (pacing, seeking, the emulated PC) runs in globz.wasm and
// calls into `page` below.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const hash = new URLSearchParams(location.hash.slice(1));
  const options = {
    startAt: params.get('start-at') || '',
    // A moment of the bar's timeline, as video sites link to one.
    t: params.get('t') || hash.get('t') || '',
    embed: params.has('embed'),
    keys: params.get('keys') || '',
    trace: params.has('trace'),
    autoplay: params.has('autoplay'),
    fullSpeed: params.has('full-speed'),
    pauseAt: params.get('pause-at') || '',
    scaling: params.get('scaling') || 'sharp',
    crt: params.has('crt'),
    softwareWebGl: params.has('software-webgl'),
  };
  const ASSETS = ['skull.pak', 'zupip.pak', 'flat1.pak', 'flat2.pak'];
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  // Embedded in another site's page: the picture and the bar alone, no offline copy, no
  // install; a link to a moment opens the full page.
  if (options.embed) {
    document.body.classList.add('embed');
    document.querySelector('link[rel="manifest"]').remove();
  }
  // Where the picture goes and the tables of the scaling and the CRT look, from the program's
  // own picture code (host/web/picture_exports.cpp). Called straight, not through ccall, which
  // would wait for a globz_run that is waiting for the browser; each answer is read before the
  // next call.
  const textures = (address) => [0, 4].map((i) => {
    const [texels, width, height, bytes] = module.HEAPU32.subarray((address >> 2) + i, (address >> 2) + i + 4);
    return { texels: module.HEAPU8.subarray(texels, texels + width * height * bytes), width, height, bytes };
  });
  const pictureCode = {
    rect(scaling, outW, outH) {
      const at = module._globz_picture_rect(scaling, outW, outH) >> 2;
      const [x, y, w, h] = module.HEAP32.subarray(at, at + 4);
      return { x, y, w, h };
    },
    axisTextures: (scaling, sourceW, sourceH, w, h) => textures(module._globz_axis_textures(scaling, sourceW, sourceH, w, h)),
    crtTextures: (w, h, sourceRows) => textures(module._globz_crt_textures(w, h, sourceRows)),
  };
  // WebGL draws the picture with the window's scalings and look; without it (or where it
  // would run in software), a 2D canvas enlarged by the browser, nearest neighbour.
  const gl = PictureGl.create(canvas, options.softwareWebGl, pictureCode);
  const context2d = gl ? null : canvas.getContext('2d', { alpha: false });
  if (gl) {
    gl.look.scaling = options.scaling;
    gl.look.crt = options.crt;
  }

  const state = {
    loaded: false, started: false, running: false, ended: false, exitCode: null,
    retrace: 0, scene: 0, demoMs: 0, lengthMs: 0, paused: false, seeking: false, textMode: true,
    atPrompt: false, speed: 1,
    error: null, firstPictureMs: null, runMs: null, volume: 100, muted: false,
    seekDone: null, seekProgressCalls: 0, seekTarget: null, shareLink: '',
  };
  let timeline = null; // { scenes: [{name, start_ms}], end_ms }, times of the whole run
  let timelineText = '';
  let module = null;

  // ---------- messages

  function showError(text) {
    state.error = text;
    const box = $('message');
    box.querySelector('.panel').textContent = text;
    box.hidden = false;
    $('start').hidden = true;
    console.error(text);
  }

  // A short note at the top of the page: what it cannot do here, and why. `forMs`: it goes
  // again after a while.
  const noteTimers = {};
  function note(key, text, forMs = 0) {
    let p = $('notes').querySelector(`[data-note="${key}"]`);
    if (!p) {
      p = document.createElement('p');
      p.dataset.note = key;
      $('notes').appendChild(p);
    }
    p.textContent = text;
    clearTimeout(noteTimers[key]);
    if (forMs) noteTimers[key] = setTimeout(() => unnote(key), forMs);
  }
  function unnote(key) {
    const p = $('notes').querySelector(`[data-note="${key}"]`);
    if (p) p.remove();
  }
  const notes = () => [...$('notes').children].map((p) => p.dataset.note);

  // The scalings and the look are WebGL's; the 2D canvas only enlarges.
  function noLook() {
    note('look', 'The scalings and the CRT look need WebGL on a graphics card, which this browser does not give the page: the picture is enlarged plainly.');
  }
  if (!gl && (options.crt || params.has('scaling'))) noLook();

  // ---------- the picture

  let image = null;
  function fitCanvas() {
    const w = window.innerWidth - window.globzInspector.besideWidth(), h = window.innerHeight;
    if (gl) {
      // The whole stage, in device pixels: the scaling places the picture in it.
      const ratio = window.devicePixelRatio || 1;
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
      canvas.width = Math.max(1, Math.round(w * ratio));
      canvas.height = Math.max(1, Math.round(h * ratio));
      if (image) gl.draw();
      return;
    }
    const width = Math.max(1, Math.floor(Math.min(w, (h * 4) / 3)));
    canvas.style.width = width + 'px';
    canvas.style.height = Math.floor((width * 3) / 4) + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  fitCanvas();

  // The latest picture goes onto the canvas at the browser's next display frame.
  let pictureDue = false;
  function showPicture(rgba, width, height) {
    if (!image || image.width !== width || image.height !== height) image = new ImageData(width, height);
    image.data.set(rgba);
    imageTaken = false;
    if (!pictureDue) {
      pictureDue = true;
      requestAnimationFrame(putPicture);
    }
  }
  let imageTaken = false;
  function putPicture() {
    pictureDue = false;
    if (gl) {
      if (!imageTaken) gl.take(image.data, image.width, image.height);
      imageTaken = true;
      gl.draw();
    } else {
      put2d();
    }
    if (state.firstPictureMs === null) state.firstPictureMs = performance.now();
    drawBar();
  }
  function put2d() {
    if (canvas.width !== image.width || canvas.height !== image.height) {
      canvas.width = image.width;
      canvas.height = image.height;
    }
    context2d.putImageData(image, 0, 0);
  }

  // ---------- sound: the player's samples, each frame's played right after the last

  // At most this much waits to be played (beside the device's own buffer): more, and a
  // frame's samples are left out; an empty queue starts again this far ahead.
  const QUEUE_HIGH_S = 0.06;
  const QUEUE_START_S = 0.02;
  const audio = { context: null, rate: 0, next: 0, underruns: 0, dropped: 0, sources: new Set() };

  // The context is made at once (for its rate) and runs from the first gesture on.
  async function openAudio() {
    if (audio.context || options.fullSpeed) return;
    try {
      if (!window.AudioContext) throw new Error('no Web Audio');
      audio.context = new AudioContext({ latencyHint: 'interactive' });
      audio.rate = audio.context.sampleRate;
      if (!(audio.rate > 0)) throw new Error('no sample rate');
      audio.context.addEventListener('statechange', () => {
        if (audio.context.state === 'running') unnote('sound');
      });
    } catch (e) {
      console.warn('globz: no sound: ' + e);
      audio.context = null;
      audio.rate = 0;
      note('sound', 'No sound: this browser gives the page no sound device.');
    }
  }

  function resumeAudio() {
    if (audio.context && audio.context.state !== 'running') audio.context.resume().catch(() => {});
  }

  // A context still held after the gesture that should have let it run: the browser blocks
  // the sound (or has no device to run it on); the next click or key tries again.
  function checkAudioSoon() {
    setTimeout(() => {
      if (audio.context && audio.context.state !== 'running' && !state.paused && state.running)
        note('sound', 'The browser keeps the sound off (blocked or no sound device): click or tap the page, or press a key, to let it play.');
    }, 1500);
  }

  function queuedSeconds() {
    return audio.context ? Math.max(0, audio.next - audio.context.currentTime) : 0;
  }

  function playSamples(pcm) {
    const context = audio.context;
    if (!context || context.state !== 'running' || pcm.length === 0) return;
    const now = context.currentTime;
    if (audio.next < now) {
      if (audio.next > 0) audio.underruns++;
      audio.next = now + QUEUE_START_S;
    } else if (audio.next - now + pcm.length / audio.rate > QUEUE_HIGH_S) {
      audio.dropped += pcm.length;
      return;
    }
    const buffer = context.createBuffer(1, pcm.length, audio.rate);
    const f = buffer.getChannelData(0);
    for (let i = 0; i < pcm.length; i++) f[i] = pcm[i] / 32768;
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.onended = () => audio.sources.delete(source);
    audio.sources.add(source);
    source.start(audio.next);
    audio.next += pcm.length / audio.rate;
  }

  function clearSamples() {
    for (const source of audio.sources) source.stop();
    audio.sources.clear();
    audio.next = 0;
  }

  // Drawn, so that they look the same with any font.
  const svg = (body) => `<svg viewBox="0 0 16 16" width="16" height="16" fill="currentColor" aria-hidden="true">${body}</svg>`;
  const ICONS = {
    play: svg('<path d="M4 2l10 6-10 6z"/>'),
    pause: svg('<path d="M3 2h4v12H3zM9 2h4v12H9z"/>'),
    sound: svg('<path d="M1 5h3l4-3v12l-4-3H1z"/><path d="M10 5a4 4 0 0 1 0 6M12 3a7 7 0 0 1 0 10" stroke="currentColor" fill="none" stroke-width="1.5"/>'),
    muted: svg('<path d="M1 5h3l4-3v12l-4-3H1z"/><path d="M10 5l5 6M15 5l-5 6" stroke="currentColor" stroke-width="1.5"/>'),
    full: svg('<path d="M1 1h5v2H3v3H1zM10 1h5v5h-2V3h-3zM1 10h2v3h3v2H1zM13 10h2v5h-5v-2h3z"/>'),
    unfull: svg('<path d="M4 1h2v5H1V4h3zM10 1h2v3h3v2h-5zM1 10h5v5H4v-3H1zM10 10h5v2h-3v3h-2z"/>'),
    share: svg('<path d="M7 10V3.5L4.5 6 3 4.5 8 0l5 4.5L11.5 6 9 3.5V10z"/><path d="M1 8h2v6h10V8h2v8H1z"/>'),
  };

  // ---------- input for the player

  const inputs = [];
  const send = (kind, a = 0, b = 0) => inputs.push({ kind, a, b });
  // The player's commands (host::web::PageInput::Kind): absolute, so the page never steps towards
  // a value.
  const Input = {
    Key: 1, SetPaused: 2, Control: 3, SeekTo: 4, SetVolume: 5, Step: 6, SetMuted: 7, SetSpeed: 8,
    SetDisplay: 9, SeekRetrace: 10, SeekScene: 11,
  };
  // The playhead stays at a seek's target until the player has landed there.
  const seekTo = (ms) => {
    const end = timeline ? timeline.end_ms : 0;
    ms = Math.round(Math.min(Math.max(ms, 0), end));
    state.seeking = true;
    state.seekTarget = ms;
    send(Input.SeekTo, ms);
    drawBar();
  };
  // Where the player is, or will be once a seek asked for here has landed.
  const positionMs = () => (state.seekTarget !== null ? state.seekTarget : state.demoMs);
  // On the text screen (the start-up and shut-down reports) a click or tap is the Enter the
  // program waits for, even a moment before it waits.
  const atPrompt = () => state.running && (state.atPrompt || state.textMode);
  function answerPrompt() {
    send(Input.Key, SET1.Enter, 1);
    send(Input.Key, SET1.Enter, 0);
  }
  function togglePause() {
    if (state.running) send(Input.SetPaused, state.paused ? 0 : 1);
  }

  // KeyboardEvent.code to the PC keyboard's set-1 make code (0x100: with the E0h prefix).
  const SET1 = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
    Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c,
    ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
    KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a,
    Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38,
    Space: 0x39, CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48,
    Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e,
    Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, F11: 0x57, F12: 0x58,
    NumpadEnter: 0x11c, ControlRight: 0x11d, NumpadDivide: 0x135, AltRight: 0x138, Home: 0x147,
    ArrowUp: 0x148, PageUp: 0x149, ArrowLeft: 0x14b, ArrowRight: 0x14d, End: 0x14f, ArrowDown: 0x150,
    PageDown: 0x151, Insert: 0x152, Delete: 0x153,
  };

  // The page's own keys; every other one goes to the player as the PC keyboard sends it, and
  // the player keeps its controls (Space, the arrows, ...) and gives the rest to the program.
  // (Tab moves the focus through the controls, as on any page; D pins the bar.)
  function pageKey(e) {
    if (e.code === 'KeyF') { if (!e.repeat) toggleFullscreen(); return true; }
    if (e.code === 'KeyD') { if (!e.repeat) { barPinned = !barPinned; wakeBar(); } return true; }
    // How the picture is drawn, as in the window: F9 the next scaling, F10 the CRT look.
    if (e.code === 'F9' || e.code === 'F10') {
      if (e.repeat) return true;
      if (!gl) { noLook(); return true; }
      if (e.code === 'F9') gl.look.scaling = PictureGl.nextScaling(gl.look.scaling);
      else gl.look.crt = !gl.look.crt;
      if (image) gl.draw();
      return true;
    }
    return false;
  }

  // A focused control keeps the keys that work it: Enter and Space press a button, the
  // arrows move a slider or a menu's choice.
  const PRESS_KEYS = new Set(['Enter', 'NumpadEnter', 'Space']);
  const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);
  function controlTakes(target, code) {
    if (target instanceof HTMLButtonElement) return PRESS_KEYS.has(code);
    if (target instanceof HTMLSelectElement) return PRESS_KEYS.has(code) || SLIDER_KEYS.has(code);
    if (target instanceof HTMLInputElement) return SLIDER_KEYS.has(code);
    return false;
  }

  // The timeline with the focus: the arrows 5 s, Page Up and Down 30 s, Home and End its ends,
  // each from where a seek on its way will land.
  function timelineKey(e) {
    if (!timeline || !state.running || state.ended) return false;
    const steps = { ArrowLeft: -5000, ArrowDown: -5000, ArrowRight: 5000, ArrowUp: 5000, PageDown: -30000, PageUp: 30000 };
    if (e.code in steps) seekTo(positionMs() + steps[e.code]);
    else if (e.code === 'Home') seekTo(0);
    else if (e.code === 'End') seekTo(timeline.end_ms);
    else return false;
    return true;
  }

  // Escape in full screen leaves full screen, as the browser does, and the demo plays on.
  let leftFullscreenAt = -1e9;
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
    drawBar();
  });

  const pageHeld = new Set();
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return; // the browser's own shortcuts
    if (state.started && !state.paused) resumeAudio();
    if (e.code === 'Tab') { wakeBar(); return; }
    if (controlTakes(e.target, e.code)) { pageHeld.add(e.code); wakeBar(); return; }
    e.preventDefault();
    if (e.code === 'Escape' && (document.fullscreenElement || performance.now() - leftFullscreenAt < 500)) {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      pageHeld.add(e.code);
      return;
    }
    if (!state.started) { if (!e.repeat) start(); pageHeld.add(e.code); return; }
    if (state.ended || !state.running) return;
    wakeBar();
    if (e.target === $('timeline') && timelineKey(e)) { pageHeld.add(e.code); return; }
    if (pageKey(e)) { pageHeld.add(e.code); return; }
    const code = SET1[e.code];
    if (code === undefined) return;
    // The player decides what a key does; until it shows again, a seek may be on its way.
    state.seeking = true;
    send(Input.Key, code, 1 | (e.repeat ? 2 : 0));
  });
  window.addEventListener('keyup', (e) => {
    if (pageHeld.delete(e.code)) return;
    if (!state.running) return;
    const code = SET1[e.code];
    if (code !== undefined) { e.preventDefault(); send(Input.Key, code, 0); }
  });

  // ---------- the control bar

  let barPinned = false;
  let barTimer = 0;
  const barFaded = () => $('bar').classList.contains('faded');
  // The bar fades while the demo plays and nobody moves; so does the pointer over the picture.
  // It stays while a control inside it has the keyboard's focus.
  function wakeBar() {
    const bar = $('bar');
    bar.classList.remove('faded');
    $('stage').classList.remove('idle');
    drawBar();
    clearTimeout(barTimer);
    barTimer = setTimeout(fadeBar, 2500);
  }
  function fadeBar() {
    const focusInBar = $('bar').contains(document.activeElement) && document.activeElement.matches(':focus-visible');
    if (barPinned || state.paused || dragging || !state.running || focusInBar || hovering) return;
    $('bar').classList.add('faded');
    $('stage').classList.add('idle');
    $('hover').hidden = true;
  }
  document.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') wakeBar(); });
  document.addEventListener('focusin', wakeBar);

  // m:ss, as a link to a moment and the slider say it.
  const clock = (ms) => formatTime(ms, false);
  function formatTime(ms, tenths) {
    const s = Math.max(0, ms) / 1000;
    const m = Math.floor(s / 60);
    const rest = s - m * 60;
    const secs = tenths ? rest.toFixed(1).padStart(4, '0') : String(Math.floor(rest)).padStart(2, '0');
    return m + ':' + (secs.startsWith('60') ? '59.9' : secs);
  }

  const sceneName = (n) => (timeline && n >= 1 ? timeline.scenes[n - 1].name.replace(/_/g, ' ') : '');
  // The scene at a time of the timeline, 1 to 10.
  function sceneAt(ms) {
    let n = 1;
    timeline.scenes.forEach((s, i) => { if (s.start_ms <= ms) n = i + 1; });
    return n;
  }

  function buildTimeline() {
    const box = $('scenes');
    const end = timeline.end_ms;
    timeline.scenes.forEach((s, i) => {
      const next = i + 1 < timeline.scenes.length ? timeline.scenes[i + 1].start_ms : end;
      const div = document.createElement('div');
      div.className = 'scene ' + (i % 2 ? 'below' : 'above') + (i + 1 === timeline.scenes.length ? ' last' : '');
      div.style.left = (100 * s.start_ms) / end + '%';
      div.style.width = (100 * (next - s.start_ms)) / end + '%';
      const label = document.createElement('span');
      div.appendChild(label);
      box.appendChild(div);
    });
    $('timeline').setAttribute('aria-valuemax', String(Math.floor(end / 1000)));
    fitSceneNames();
  }

  // Each scene's name as its room on the bar allows: in full, its number alone, or nothing
  // (the current scene's name always stands beside the time). A label's row is its own as far
  // as the next scene's end: the next label is in the other row.
  const measure = document.createElement('canvas').getContext('2d');
  function fitSceneNames() {
    if (!timeline) return;
    const width = $('scenes').getBoundingClientRect().width;
    const labels = $('scenes').querySelectorAll('.scene span');
    if (!labels.length || !width) return;
    measure.font = getComputedStyle(labels[0]).font;
    const starts = timeline.scenes.map((s) => s.start_ms).concat([timeline.end_ms]);
    timeline.scenes.forEach((s, i) => {
      const room = ((starts[Math.min(i + 2, starts.length - 1)] - s.start_ms) / timeline.end_ms) * width - 8;
      const full = (i + 1) + ' ' + s.name.replace(/_/g, ' ');
      const text = measure.measureText(full).width <= room ? full : measure.measureText(String(i + 1)).width <= room ? String(i + 1) : '';
      labels[i].textContent = text;
      labels[i].parentElement.title = full;
    });
  }
  window.addEventListener('resize', fitSceneNames);

  let dragging = false;
  let dragMs = 0;
  function timelineMs(e) {
    const r = $('timeline').getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    return Math.round(f * timeline.end_ms);
  }
  $('timeline').addEventListener('pointerdown', (e) => {
    if (!state.running || state.ended || !timeline) return;
    dragging = true;
    dragMs = timelineMs(e);
    $('timeline').setPointerCapture(e.pointerId);
    drawBar();
  });
  // Hovering the timeline shows the scene and the time under the pointer.
  let hovering = false;
  $('timeline').addEventListener('pointermove', (e) => {
    if (timeline && e.pointerType === 'mouse') {
      hovering = true;
      const ms = timelineMs(e);
      const tip = $('hover');
      tip.textContent = clock(ms) + ' · ' + sceneAt(ms) + ' ' + sceneName(sceneAt(ms));
      tip.hidden = false;
      const stage = $('stage').getBoundingClientRect();
      const r = $('timeline').getBoundingClientRect();
      const half = tip.offsetWidth / 2;
      tip.style.left = Math.min(Math.max(e.clientX - stage.left, half + 2), stage.width - half - 2) + 'px';
      tip.style.top = (r.top - stage.top - tip.offsetHeight - 4) + 'px';
    }
    if (!dragging) return;
    dragMs = timelineMs(e);
    drawBar();
  });
  $('timeline').addEventListener('pointerleave', () => { hovering = false; $('hover').hidden = true; });
  $('timeline').addEventListener('pointerup', (e) => {
    if (!dragging) return;
    dragging = false;
    seekTo(timelineMs(e));
    wakeBar();
  });
  $('timeline').addEventListener('pointercancel', () => { dragging = false; });

  // At a prompt the play button answers it, as a click on the picture does.
  $('play').addEventListener('click', () => { if (atPrompt()) answerPrompt(); else togglePause(); });
  $('mute').addEventListener('click', () => { if (state.running) send(Input.SetMuted, state.muted ? 0 : 1); });
  $('volume').addEventListener('input', (e) => { if (state.running) send(Input.SetVolume, Number(e.target.value)); });
  $('full').addEventListener('click', toggleFullscreen);
  $('share').addEventListener('click', shareMoment);
  $('again').addEventListener('click', () => { $('ended').hidden = true; run(true); });
  // A control the pointer pressed gives the keys back to the player (Space pauses, not presses
  // it again); one the keyboard reached keeps them.
  for (const c of document.querySelectorAll('.bar button, #volume, #timeline'))
    c.addEventListener('pointerup', () => setTimeout(() => c.blur(), 0));
  // The player's speeds, as its [ and ] keys step through them.
  for (const speed of [0.25, 0.5, 0.75, 1, 1.5, 2, 4]) {
    const option = document.createElement('option');
    option.value = String(speed);
    option.textContent = speed + '×';
    $('speed').appendChild(option);
  }
  $('speed').value = '1';
  $('speed').hidden = false;
  $('speed').addEventListener('change', (e) => {
    if (state.running) send(Input.SetSpeed, Math.round(100 * Number(e.target.value)));
  });
  $('speed').addEventListener('pointerup', (e) => { if (e.pointerType !== 'mouse') e.target.blur(); });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if ($('stage').requestFullscreen) $('stage').requestFullscreen().catch(() => {});
  }

  // ---------- a link to this moment

  function momentLink(ms) {
    const url = new URL(location.href);
    url.search = '';
    url.hash = '';
    return url.href + '?t=' + clock(ms);
  }
  function shareMoment() {
    if (!timeline) return;
    const link = momentLink(positionMs());
    state.shareLink = link;
    const copied = navigator.clipboard && window.isSecureContext ? navigator.clipboard.writeText(link) : Promise.reject();
    copied.then(() => note('share', 'Link copied: ' + link, 6000), () => note('share', 'The link to this moment: ' + link, 15000));
  }

  // A moment of the timeline (1:35, 1:35.5, 95, 95s, 1m35s) in milliseconds, or null.
  function timelineMoment(text) {
    let m = /^(\d+):(\d{1,2}(?:\.\d+)?)$/.exec(text);
    if (m) return Math.round((Number(m[1]) * 60 + Number(m[2])) * 1000);
    m = /^(?:(\d+)m)?(?:(\d+(?:\.\d+)?)s?)?$/.exec(text);
    if (m && (m[1] || m[2])) return Math.round((Number(m[1] || 0) * 60 + Number(m[2] || 0)) * 1000);
    return null;
  }

  // Only what changed is touched: the page repaints what its elements change, at every frame.
  const shown = {};
  function put(key, value, apply) {
    if (shown[key] === value) return;
    shown[key] = value;
    apply(value);
  }
  function drawBar() {
    const bar = $('bar');
    if (bar.classList.contains('faded') && !dragging) return; // nobody sees it
    const end = timeline ? timeline.end_ms : 0;
    const ms = dragging ? dragMs : Math.min(positionMs(), end);
    const f = end ? ms / end : 0;
    put('f', (100 * f).toFixed(2), (v) => {
      $('played').style.width = v + '%';
      $('head').style.left = v + '%';
    });
    // The end reads as long as the demo is: tenths while it plays, the whole seconds at its end.
    const atEnd = end && ms >= end;
    put('time', (atEnd ? formatTime(end, false) : formatTime(ms, true)) + ' / ' + formatTime(end, false), (v) => {
      $('time').textContent = v;
    });
    put('slider', clock(ms) + (timeline ? ', ' + sceneAt(ms) + ' ' + sceneName(sceneAt(ms)) : ''), (v) => {
      $('timeline').setAttribute('aria-valuenow', String(Math.floor(ms / 1000)));
      $('timeline').setAttribute('aria-valuetext', v);
    });
    // A long seek says how far it has come where the scene's name stands.
    const seekText = state.seekDone === null ? null : 'seeking ' + Math.floor(100 * state.seekDone) + '%';
    put('scene', seekText || state.scene, (n) => {
      $('scene-name').textContent = seekText || (timeline && n >= 1 ? timeline.scenes[n - 1].name.replace(/_/g, ' ') : '');
      document.querySelectorAll('.scene').forEach((d, i) => d.classList.toggle('current', i + 1 === n));
    });
    put('volume', state.volume, (v) => {
      $('volume').value = String(v);
      $('volume').setAttribute('aria-valuetext', v + '%');
    });
    put('mute', state.muted || state.volume === 0, (m) => { $('mute').innerHTML = m ? ICONS.muted : ICONS.sound; });
    put('muted', state.muted, (m) => { $('mute').setAttribute('aria-pressed', String(m)); });
    put('running', state.running, (r) => {
      for (const id of ['play', 'mute', 'volume', 'share', 'speed']) $(id).disabled = !r;
    });
    put('speed', state.speed, (v) => { $('speed').value = String(v); });
    // Play until the demo plays: before the start, at a prompt and when paused.
    const playing = state.started && state.running && !state.paused && !atPrompt();
    put('playing', playing, (p) => {
      $('play').innerHTML = p ? ICONS.pause : ICONS.play;
      $('play').setAttribute('aria-label', p ? 'pause' : 'play');
      $('play').title = p ? 'Pause (Space)' : 'Play (Space)';
    });
    put('full', Boolean(document.fullscreenElement), (full) => {
      $('full').innerHTML = full ? ICONS.unfull : ICONS.full;
      $('full').setAttribute('aria-label', full ? 'exit full screen' : 'full screen');
      $('full').title = full ? 'Exit full screen (F)' : 'Full screen (F)';
    });
    mediaPosition();
  }

  // ---------- the picture: a click pauses or plays, and at a prompt answers it; a tap on a
  // faded bar's picture only shows the bar; a double click is full screen

  let lastPointer = '';
  $('stage').addEventListener('pointerup', (e) => {
    lastPointer = e.pointerType;
    if (e.target !== canvas && e.target !== $('stage')) return;
    if (state.started && !state.paused) resumeAudio();
    const faded = barFaded();
    wakeBar();
    if (!state.running || !state.started) return;
    if (atPrompt()) answerPrompt();
    else if (e.pointerType !== 'touch' || !faded) togglePause();
  });
  // (Two quick taps are a pause and a play, as on a phone's video player.)
  $('stage').addEventListener('dblclick', (e) => {
    if (lastPointer !== 'touch' && (e.target === canvas || e.target === $('stage'))) toggleFullscreen();
  });

  // ---------- a hidden tab pauses, and plays on when shown if it was playing

  // (status() reports a hidden tab paused from the moment it is hidden.)
  let pausedForHidden = false;
  document.addEventListener('visibilitychange', () => {
    if (!state.running) return;
    if (document.hidden && !state.paused) {
      pausedForHidden = true;
      send(Input.SetPaused, 1);
    } else if (!document.hidden && pausedForHidden) {
      pausedForHidden = false;
      send(Input.SetPaused, 0);
    }
  });

  // ---------- what the player calls

  let traceLines = 0;
  let consoleText = '';
  let barDue = false;
  const decoder = new TextDecoder();
  const page = {
    nextDisplayFrame() {
      return new Promise((resolve) => {
        if (document.hidden) setTimeout(resolve, 50);
        else requestAnimationFrame(() => resolve());
      });
    },
    wait(ms) {
      return new Promise((resolve) => setTimeout(resolve, ms));
    },
    yieldToBrowser() {
      return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
      });
    },
    showPicture,
    playSamples,
    clearSamples,
    queuedSamples: () => (audio.context && audio.context.state === 'running' ? Math.round(queuedSeconds() * audio.rate) : -1),
    nextInput: () => inputs.shift(),
    traceLine(line) { traceLines++; console.log(line); },
    consoleOutput(bytes) {
      consoleText += decoder.decode(bytes, { stream: true });
      let nl;
      while ((nl = consoleText.indexOf('\n')) >= 0) {
        console.info('globz console: ' + consoleText.slice(0, nl));
        consoleText = consoleText.slice(nl + 1);
      }
    },
    // The program's run, timed from within as the native --timedemo times it (a poll from
    // outside sees the start only at the browser's next turn).
    runTime(ms) { state.runMs = ms; },
    seekProgress(done) {
      state.seekDone = done;
      state.seekProgressCalls++;
      wakeBar();
    },
    reportStatus(status) {
      const was = state.paused;
      const wasScene = state.scene;
      state.seekDone = null;
      Object.assign(state, status);
      // A seek asked for is done once the player has taken every input and shows again.
      if (inputs.length === 0) {
        state.seeking = false;
        state.seekTarget = null;
      }
      if (wasScene !== state.scene) mediaMetadata();
      // At full speed the player reports every frame, many between two of the browser's
      // turns: the bar is drawn once, from the last, before anything else sees the page.
      if (!barDue) {
        barDue = true;
        queueMicrotask(() => {
          barDue = false;
          drawBar(); // (only what changed, and nothing while the bar is faded)
        });
      }
      if (was !== status.paused) {
        wakeBar();
        // A paused player makes no sound: the context rests meanwhile.
        if (audio.context && state.started) {
          if (status.paused) audio.context.suspend().catch(() => {});
          else resumeAudio();
        }
      }
    },
    showError,
  };

  window.globz = {
    status() {
      return {
        retrace: state.retrace, scene: state.scene,
        sceneName: timeline && state.scene >= 1 ? timeline.scenes[state.scene - 1].name : '',
        timeMs: state.demoMs, paused: state.paused || pausedForHidden, seeking: state.seeking,
        seekTarget: state.seekTarget, shareLink: state.shareLink, notes: notes(),
        screen: state.textMode ? 'text' : 'graphics',
        audio: audio.context ? audio.context.state : 'none',
        audioLatencyMs: audio.context
          ? 1000 * (queuedSeconds() + (audio.context.baseLatency || 0) + (audio.context.outputLatency || 0))
          : 0,
        audioUnderruns: audio.underruns, audioDropped: audio.dropped,
        started: state.started, running: state.running, ended: state.ended, exitCode: state.exitCode,
        error: state.error, traceLines, firstPictureMs: state.firstPictureMs, runMs: state.runMs, audioRate: audio.rate,
        speed: state.speed, atPrompt: state.atPrompt,
        volume: state.volume, muted: state.muted,
        picture: image ? image.width + 'x' + image.height : '',
        seekDone: state.seekDone, seekProgressCalls: state.seekProgressCalls,
        drawing: gl ? 'webgl' : '2d', scaling: gl ? gl.look.scaling : 'fit', crt: gl ? gl.look.crt : false,
      };
    },
    // What the canvas shows, RGB bytes in base64, for tests.
    drawnPicture() {
      // The latest picture, even where the browser has not yet come to its display frame.
      if (pictureDue) putPicture();
      let shown;
      if (gl) {
        shown = gl.read();
      } else {
        const rgba = context2d.getImageData(0, 0, canvas.width, canvas.height).data;
        const rgb = new Uint8Array((rgba.length / 4) * 3);
        for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set(rgba.subarray(i, i + 3), j);
        shown = { width: canvas.width, height: canvas.height, rgb };
      }
      let s = '';
      for (let i = 0; i < shown.rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, shown.rgb.subarray(i, i + 0x8000));
      return { width: shown.width, height: shown.height, rgb: btoa(s) };
    },
  };

  // ---------- loading and running

  // What has come of each file, for the start overlay.
  const loading = {};
  function showLoading() {
    let done = 0, total = 0, known = true;
    for (const f of Object.values(loading)) {
      done += f.done;
      total += f.total || f.done;
      known = known && f.total > 0;
    }
    const kb = (n) => Math.round(n / 1024).toLocaleString('en');
    if (known && total) $('progress').value = Math.min(1, done / total);
    else $('progress').removeAttribute('value');
    $('progress-text').textContent = known ? `${kb(done)} of ${kb(total)} KB` : `${kb(done)} KB`;
  }

  async function fetchBytes(name, what) {
    let response;
    const failed = (why) => {
      // A page opened from a file may not fetch its neighbours, in most browsers.
      if (location.protocol === 'file:')
        return new Error(`globz: cannot load ${what} ${name}: the page was opened as a file (file://), and this browser lets such a page load no other files. Serve the folder instead: scripts/web, or any static web server (e.g. python3 -m http.server --directory build-web/site), then open http://127.0.0.1:8080/.`);
      return new Error('globz: cannot load ' + what + ' ' + name + ' (' + why + ')');
    };
    try {
      response = await fetch(name);
    } catch (e) {
      throw failed(e.message);
    }
    if (!response.ok) throw new Error('globz: cannot load ' + what + ' ' + name + ' (' + response.status + ' ' + response.statusText + ')');
    // Counted as it comes; a compressed answer's length is not the data's, so not counted on.
    const encoded = response.headers.get('Content-Encoding');
    const length = encoded && encoded !== 'identity' ? 0 : Number(response.headers.get('Content-Length')) || 0;
    const file = loading[name] = { done: 0, total: length };
    if (!response.body || !response.body.getReader) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      file.done = bytes.length;
      showLoading();
      return bytes;
    }
    const reader = response.body.getReader();
    const parts = [];
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        file.done += value.length;
        showLoading();
      }
    } catch (e) {
      throw failed(e.message);
    }
    const bytes = new Uint8Array(file.done);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    file.total = file.done;
    showLoading();
    return bytes;
  }

  // The program in the form this browser can run: with JavaScript Promise Integration the
  // browser suspends the program's stack while it waits (a sixth faster, half the size);
  // without, globz-asyncify unwinds and rewinds its own. The offline copy keeps the one taken.
  const suspends = typeof WebAssembly === 'object' && typeof WebAssembly.Suspending === 'function' &&
    typeof WebAssembly.promising === 'function';
  const program = suspends ? 'globz' : 'globz-asyncify';
  // The imports that wait for the browser (host/web/page_bridge.cpp).
  const WAITING = ['js_wait_display_frame', 'js_wait_ms', 'js_yield_to_browser'];

  // Both of the program's files are asked for at once, so that the loading counts them from
  // the start.
  async function loadModule() {
    if (typeof WebAssembly !== 'object') throw new Error('globz: this browser cannot run WebAssembly, which the page needs');
    const wasm = fetchBytes(program + '.wasm', 'the program');
    wasm.catch(() => {}); // (a failure is reported where it is awaited)
    if (typeof createGlobz !== 'function') {
      const script = document.createElement('script');
      script.textContent = decoder.decode(await fetchBytes(program + '.js', 'the program'));
      document.head.appendChild(script);
      if (typeof createGlobz !== 'function') throw new Error(`globz: the program ${program}.js is damaged`);
    }
    let aborted = null;
    const instance = await new Promise((resolve, reject) => {
      createGlobz({
        page,
        print: (t) => console.info(t),
        printErr: (t) => console.warn(t),
        onAbort: (what) => { aborted = what; reject(new Error('globz: the program could not start (' + what + ')')); },
        instantiateWasm(imports, done) {
          wasm
            .then((bytes) => {
              if (suspends) for (const name of WAITING) imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
              return WebAssembly.instantiate(bytes, imports);
            })
            .then(({ instance: made, module: compiled }) => {
              if (!suspends) return done(made, compiled);
              // globz_run answers with a promise, kept when the run ends.
              const exports = { ...made.exports, globz_run: WebAssembly.promising(made.exports.globz_run) };
              return done({ exports }, compiled);
            })
            .catch((e) => reject(e.message.startsWith('globz:') ? e
              : new Error(`globz: cannot load the program ${program}.wasm (${e.message})`)));
          return {};
        },
      }).then(resolve, (e) => reject(aborted ? new Error('globz: the program could not start (' + aborted + ')') : e));
    });
    return instance;
  }

  // The run, from its start to its exit code. The texts go to the heap: ccall puts them on
  // the program's stack and takes it back when the call returns, which a suspended run does at
  // once, so the next call into the program (the picture's geometry, say) would write over
  // the run's own frames.
  async function runProgram(numbers, texts) {
    const encoder = new TextEncoder();
    const at = texts.map((t) => {
      const bytes = encoder.encode(t + '\0');
      const where = module._malloc(bytes.length);
      module.HEAPU8.set(bytes, where);
      return where;
    });
    try {
      const [startAt, keys, pauseAt, timelineJson] = at;
      const [trace, fullSpeed, rate, volume, muted] = numbers;
      const args = [startAt, keys, trace, fullSpeed, pauseAt, timelineJson, rate, volume, muted];
      if (suspends) return await module._globz_run(...args);
      return await module.ccall('globz_run', 'number', args.map(() => 'number'), args, { async: true });
    } finally {
      at.forEach((where) => module._free(where));
    }
  }

  // The scenes' timeline as scripts/web wrote it, or a line saying it is damaged.
  function readTimeline(text) {
    let t;
    try {
      t = JSON.parse(text);
    } catch (e) {
      throw new Error('globz: the timeline timeline.json is damaged (' + e.message + '); scripts/web writes it anew');
    }
    const number = (v) => typeof v === 'number' && Number.isFinite(v);
    const whole = t && Array.isArray(t.scenes) && t.scenes.length > 0 && number(t.length_ns) && t.length_ns > 0 &&
      t.scenes.every((s) => s && typeof s.name === 'string' && number(s.start_ns));
    if (!whole) throw new Error('globz: the timeline timeline.json is damaged (not the scenes and their times); scripts/web writes it anew');
    t.end_ms = t.length_ns / 1e6;
    for (const s of t.scenes) s.start_ms = s.start_ns / 1e6;
    return t;
  }

  async function load() {
    // The timeline first: the bar shows the scenes while the rest comes.
    const timelineFile = fetchBytes('timeline.json', 'the timeline').then((bytes) => {
      // The player reads the same text: one timeline for both.
      timelineText = decoder.decode(bytes);
      timeline = readTimeline(timelineText);
      buildTimeline();
      mediaMetadata();
      drawBar();
    });
    const files = ASSETS.map((name) => fetchBytes(name, 'the asset file'));
    const [instance, bytes] = await Promise.all([loadModule(), Promise.all(files), timelineFile]);
    if (options.t) {
      const ms = timelineMoment(options.t);
      if (ms === null) throw new Error(`globz: t: '${options.t}' is not a moment of the timeline (e.g. 1:35, 95s)`);
      options.startAt = (Math.min(ms, timeline.end_ms) / 1000).toFixed(3) + 's';
    }
    instance.FS.mkdir('/data');
    ASSETS.forEach((name, i) => instance.FS.writeFile('/data/' + name, bytes[i]));
    module = instance;
    state.loaded = true;
  }

  // "Play again" plays the demo from its start: a start point is only where the first play began.
  async function run(again = false) {
    if (answerOnRun) answerPrompt(); // a click or key before the program had come
    answerOnRun = false;
    state.running = true;
    state.ended = false;
    state.exitCode = null;
    state.paused = false;
    wakeBar();
    state.runMs = null;
    const code = await runProgram(
      [options.trace ? 1 : 0, options.fullSpeed ? 1 : 0, audio.rate, state.volume, state.muted ? 1 : 0],
      [again ? '' : options.startAt, options.keys, options.pauseAt, timelineText]);
    state.running = false;
    state.ended = true;
    state.exitCode = code;
    drawBar();
    $('bar').classList.remove('faded');
    if (state.error) return;
    $('ended-text').textContent = code === 0 ? 'The program has ended.' : 'The program has ended with exit code ' + code + '.';
    $('ended').hidden = false;
  }

  // Browsers let a page make sound only after a gesture: the program starts at once and
  // shows its start-up report, the sound comes with the first click or key.
  // The gesture on the overlay answers the program's first prompt as well; with autoplay the
  // program waits for Enter as it does on the PC.
  let answerOnRun = false;
  async function start(byPerson = true) {
    if (state.started) return;
    state.started = true;
    $('start').hidden = true;
    resumeAudio();
    if (byPerson) checkAudioSoon();
    if (byPerson && state.running) answerPrompt();
    else if (byPerson) answerOnRun = true;
    drawBar();
  }

  $('start').addEventListener('pointerup', (e) => { e.stopPropagation(); start(); });

  // ---------- the system's media controls (media keys, a phone's lock screen)

  const media = navigator.mediaSession;
  // Made once with the timeline; a scene changes its title and assigns it again, which tells
  // the system. At full speed, where ten scenes come in a fifth of a second and an assignment
  // costs a few tenths of a millisecond, only the title is changed.
  let metadata = null;
  function mediaMetadata() {
    if (!media || !window.MediaMetadata || !timeline) return;
    const n = state.scene;
    const title = n >= 1 ? `globz: ${n} ${sceneName(n)}` : 'globz';
    if (metadata) {
      metadata.title = title;
      if (!options.fullSpeed) media.metadata = metadata;
      return;
    }
    const artwork = [{ src: 'icon-256.png', sizes: '256x256', type: 'image/png' }];
    media.metadata = metadata = new MediaMetadata({
      title, artist: 'globz', album: 'globz', artwork,
      chapterInfo: timeline.scenes.map((s, i) => ({ title: `${i + 1} ${sceneName(i + 1)}`, startTime: s.start_ms / 1000, artwork })),
    });
  }
  function mediaPosition() {
    if (!media || !timeline || !media.setPositionState) return;
    put('media', state.running && !state.paused ? 'playing' : 'paused', (v) => { media.playbackState = v; });
    put('mediaAt', Math.floor(positionMs() / 1000), (s) => {
      try {
        media.setPositionState({ duration: timeline.end_ms / 1000, position: Math.min(s, timeline.end_ms / 1000), playbackRate: state.speed });
      } catch (e) { /* an old browser's stricter rules */ }
    });
  }
  if (media) {
    const handlers = {
      play: () => { if (atPrompt()) answerPrompt(); else send(Input.SetPaused, 0); },
      pause: () => send(Input.SetPaused, 1),
      seekbackward: (d) => seekTo(positionMs() - 1000 * (d.seekOffset || 5)),
      seekforward: (d) => seekTo(positionMs() + 1000 * (d.seekOffset || 5)),
      seekto: (d) => seekTo(1000 * d.seekTime),
      previoustrack: () => { send(Input.Key, SET1.PageUp, 1); send(Input.Key, SET1.PageUp, 0); },
      nexttrack: () => { send(Input.Key, SET1.PageDown, 1); send(Input.Key, SET1.PageDown, 0); },
    };
    for (const [action, handler] of Object.entries(handlers)) {
      try {
        media.setActionHandler(action, (d) => { if (state.running && !state.ended) handler(d); });
      } catch (e) { /* an action this browser does not know */ }
    }
  }

  // ---------- offline: the service worker keeps the site for the next visit

  if (navigator.serviceWorker && !options.embed && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js?program=' + program).catch((e) => console.warn('globz: no offline copy: ' + e.message));

  $('full').innerHTML = ICONS.full;
  $('share').innerHTML = ICONS.share;
  // The overlay shows the loading at once, and the bar is there from the start.
  if (!options.autoplay) $('start').hidden = false;
  drawBar();
  // A C string would end at a NUL: the program would see less than the URL says.
  for (const [name, value] of params) {
    if (value.includes('\0')) {
      showError(`globz: ${name}: the value holds a NUL byte`);
      return;
    }
  }
  if (!PictureGl.SCALINGS.includes(options.scaling)) {
    showError(`globz: unknown scaling '${options.scaling}' (integer, sharp or fit)`);
    return;
  }
  Promise.all([load(), openAudio()]).then(() => {
    $('start-text').textContent = 'click or press a key to start';
    $('progress').hidden = true;
    $('progress-text').textContent = '';
    if (options.autoplay) start(false);
    run();
  }, (e) => showError(e.message));
})();
