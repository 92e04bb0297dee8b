// The page around the player: loading, the canvas, Web Audio, the keyboard, the pointer and
// the control bar. The player itself (pacing, seeking, the emulated PC) runs in globz.wasm and
// calls into `page` below.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const options = {
    startAt: params.get('start-at') || '',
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
  // WebGL draws the picture with the window's scalings and look; without it (or where it
  // would run in software), a 2D canvas enlarged by the browser, nearest neighbour.
  const gl = PictureGl.create(canvas, options.softwareWebGl);
  const context2d = gl ? null : canvas.getContext('2d', { alpha: false });
  if (gl) {
    gl.look.scaling = options.scaling;
    gl.look.crt = options.crt;
  }

  const state = {
    loaded: false, started: false, running: false, ended: false, exitCode: null,
    retrace: 0, scene: 0, demoMs: 0, lengthMs: 0, paused: false, seeking: false, textMode: true,
    error: null, firstPictureMs: null, volume: 100, muted: false,
    seekDone: null, seekProgressCalls: 0,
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

  // ---------- the picture

  let image = null;
  function fitCanvas() {
    const w = window.innerWidth, h = window.innerHeight;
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
    if (audio.context || options.fullSpeed || !window.AudioContext) return;
    try {
      audio.context = new AudioContext({ latencyHint: 'interactive' });
      audio.rate = audio.context.sampleRate;
    } catch (e) {
      console.warn('globz: no sound: ' + e);
      audio.context = null;
      audio.rate = 0;
    }
  }

  function resumeAudio() {
    if (audio.context && audio.context.state !== 'running') audio.context.resume().catch(() => {});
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
  };

  // ---------- input for the player

  const inputs = [];
  const send = (kind, a = 0, b = 0) => inputs.push({ kind, a, b });
  const Input = { Key: 1, SetPaused: 2, Control: 3, SeekTo: 4, SetVolume: 5 };
  // The player's controls (host::Control), for the buttons.
  const Control = { Pause: 0, Mute: 12 };
  const seekTo = (ms) => { state.seeking = true; send(Input.SeekTo, ms); };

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
  function pageKey(e) {
    if (e.code === 'KeyF') { if (!e.repeat) toggleFullscreen(); return true; }
    if (e.code === 'Tab') { if (!e.repeat) { barPinned = !barPinned; wakeBar(); } return true; }
    // How the picture is drawn, as in the window: F9 the next scaling, F10 the CRT look.
    if (e.code === 'F9' || e.code === 'F10') {
      if (!e.repeat && gl) {
        if (e.code === 'F9') gl.look.scaling = PictureGl.nextScaling(gl.look.scaling);
        else gl.look.crt = !gl.look.crt;
        if (image) gl.draw();
      }
      return true;
    }
    return false;
  }
  const SEEKING_KEYS = new Set(['Period', 'Comma', 'ArrowRight', 'ArrowLeft', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home']);

  const pageHeld = new Set();
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return; // the browser's own shortcuts
    if (e.target instanceof HTMLInputElement && e.code !== 'Enter' && e.code !== 'Escape') return;
    e.preventDefault();
    if (!state.started) { if (!e.repeat) start(); pageHeld.add(e.code); return; }
    if (state.ended || !state.running) return;
    wakeBar();
    if (pageKey(e)) { pageHeld.add(e.code); return; }
    const code = SET1[e.code];
    if (code === undefined) return;
    if (SEEKING_KEYS.has(e.code)) state.seeking = true;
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
  function wakeBar() {
    const bar = $('bar');
    bar.classList.remove('faded');
    drawBar();
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      if (!barPinned && !state.paused && !dragging && state.running) bar.classList.add('faded');
    }, 2500);
  }
  document.addEventListener('pointermove', wakeBar);

  function formatTime(ms, tenths) {
    const s = Math.max(0, ms) / 1000;
    const m = Math.floor(s / 60);
    const rest = s - m * 60;
    const secs = tenths ? rest.toFixed(1).padStart(4, '0') : String(Math.floor(rest)).padStart(2, '0');
    return m + ':' + (secs.startsWith('60') ? '59.9' : secs);
  }

  function buildTimeline() {
    const box = $('scenes');
    const end = timeline.end_ms;
    const starts = timeline.scenes.map((s) => s.start_ms).concat([end]);
    timeline.scenes.forEach((s, i) => {
      const div = document.createElement('div');
      div.className = 'scene ' + (i % 2 ? 'below' : 'above') + (i + 1 === timeline.scenes.length ? ' last' : '');
      div.style.left = (100 * s.start_ms) / end + '%';
      div.style.width = (100 * (starts[i + 1] - s.start_ms)) / end + '%';
      const name = (i + 1) + ' ' + s.name.replace(/_/g, ' ');
      div.title = name;
      const label = document.createElement('span');
      label.textContent = name;
      // The row is its own as far as the next scene's end: the next label is in the other.
      const room = starts[Math.min(i + 2, starts.length - 1)] - s.start_ms;
      label.style.maxWidth = 'calc(' + (100 * room) / (starts[i + 1] - s.start_ms) + '% - 6px)';
      div.appendChild(label);
      box.appendChild(div);
    });
  }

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
  $('timeline').addEventListener('pointermove', (e) => {
    if (!dragging) return;
    dragMs = timelineMs(e);
    drawBar();
  });
  $('timeline').addEventListener('pointerup', (e) => {
    if (!dragging) return;
    dragging = false;
    seekTo(timelineMs(e));
    wakeBar();
  });
  $('timeline').addEventListener('pointercancel', () => { dragging = false; });

  $('play').addEventListener('click', () => { if (state.running) send(Input.Control, Control.Pause); });
  $('mute').addEventListener('click', () => { if (state.running) send(Input.Control, Control.Mute); });
  $('volume').addEventListener('input', (e) => { if (state.running) send(Input.SetVolume, Number(e.target.value)); });
  $('volume').addEventListener('change', (e) => e.target.blur());
  $('full').addEventListener('click', toggleFullscreen);
  $('again').addEventListener('click', () => { $('ended').hidden = true; run(true); });
  for (const b of document.querySelectorAll('.bar button')) b.addEventListener('keydown', (e) => e.preventDefault());

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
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
    const ms = dragging ? dragMs : Math.min(state.demoMs, end);
    const f = end ? ms / end : 0;
    put('f', (100 * f).toFixed(2), (v) => {
      $('played').style.width = v + '%';
      $('head').style.left = v + '%';
    });
    put('time', formatTime(ms, true) + ' / ' + formatTime(end, false), (v) => {
      $('time').textContent = v;
      $('timeline').setAttribute('aria-valuenow', String(Math.round(ms)));
    });
    // A long seek says how far it has come where the scene's name stands.
    const seekText = state.seekDone === null ? null : 'seeking ' + Math.floor(100 * state.seekDone) + '%';
    put('scene', seekText || state.scene, (n) => {
      $('scene-name').textContent = seekText || (timeline && n >= 1 ? timeline.scenes[n - 1].name.replace(/_/g, ' ') : '');
      document.querySelectorAll('.scene').forEach((d, i) => d.classList.toggle('current', i + 1 === n));
    });
    put('volume', state.volume, (v) => { $('volume').value = String(v); });
    put('mute', state.muted || state.volume === 0, (m) => { $('mute').innerHTML = m ? ICONS.muted : ICONS.sound; });
    put('running', state.running, (r) => { $('play').disabled = $('mute').disabled = $('volume').disabled = !r; });
    put('paused', state.paused, (p) => {
      $('play').innerHTML = p ? ICONS.play : ICONS.pause;
      $('play').setAttribute('aria-label', p ? 'play' : 'pause');
    });
  }

  // ---------- touch: a tap answers the prompts and shows the bar

  canvas.addEventListener('pointerup', (e) => {
    wakeBar();
    if (e.pointerType !== 'touch' || !state.running) return;
    send(Input.Key, SET1.Enter, 1);
    send(Input.Key, SET1.Enter, 0);
  });

  // ---------- a hidden tab pauses, and plays on when shown if it was playing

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
    seekProgress(done) {
      state.seekDone = done;
      state.seekProgressCalls++;
      wakeBar();
    },
    reportStatus(status) {
      const was = state.paused;
      state.seekDone = null;
      Object.assign(state, status);
      // A seek asked for is done once the player has taken every input and shows again.
      if (inputs.length === 0) state.seeking = false;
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
        timeMs: state.demoMs, paused: state.paused, seeking: state.seeking,
        screen: state.textMode ? 'text' : 'graphics',
        audio: audio.context ? audio.context.state : 'none',
        audioLatencyMs: audio.context
          ? 1000 * (queuedSeconds() + (audio.context.baseLatency || 0) + (audio.context.outputLatency || 0))
          : 0,
        audioUnderruns: audio.underruns, audioDropped: audio.dropped,
        started: state.started, running: state.running, ended: state.ended, exitCode: state.exitCode,
        error: state.error, traceLines, firstPictureMs: state.firstPictureMs, audioRate: audio.rate,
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

  async function fetchBytes(name, what) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error('globz: cannot load ' + what + ' ' + name + ' (' + e.message + ')');
    }
    if (!response.ok) throw new Error('globz: cannot load ' + what + ' ' + name + ' (' + response.status + ' ' + response.statusText + ')');
    return new Uint8Array(await response.arrayBuffer());
  }

  async function loadModule() {
    if (typeof WebAssembly !== 'object') throw new Error('globz: this browser cannot run WebAssembly, which the page needs');
    if (typeof createGlobz !== 'function') {
      await new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'globz.js';
        script.onload = resolve;
        script.onerror = () => reject(new Error('globz: cannot load the program globz.js'));
        document.head.appendChild(script);
      });
    }
    let aborted = null;
    const instance = await new Promise((resolve, reject) => {
      createGlobz({
        page,
        print: (t) => console.info(t),
        printErr: (t) => console.warn(t),
        onAbort: (what) => { aborted = what; reject(new Error('globz: the program could not start (' + what + ')')); },
        instantiateWasm(imports, done) {
          fetchBytes('globz.wasm', 'the program')
            .then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then((r) => done(r.instance, r.module))
            .catch((e) => reject(e.message.startsWith('globz:') ? e
              : new Error('globz: cannot load the program globz.wasm (' + e.message + ')')));
          return {};
        },
      }).then(resolve, (e) => reject(aborted ? new Error('globz: the program could not start (' + aborted + ')') : e));
    });
    return instance;
  }

  async function load() {
    const files = ASSETS.map((name) => fetchBytes(name, 'the asset file'));
    const timelineFile = fetchBytes('timeline.json', 'the timeline');
    const [instance, bytes, timelineBytes] = await Promise.all([loadModule(), Promise.all(files), timelineFile]);
    // The player reads the same text: one timeline for both.
    timelineText = decoder.decode(timelineBytes);
    timeline = JSON.parse(timelineText);
    timeline.end_ms = timeline.length_ns / 1e6;
    for (const s of timeline.scenes) s.start_ms = s.start_ns / 1e6;
    buildTimeline();
    instance.FS.mkdir('/data');
    ASSETS.forEach((name, i) => instance.FS.writeFile('/data/' + name, bytes[i]));
    module = instance;
    state.loaded = true;
  }

  // "Play again" plays the demo from its start: a start point is only where the first play began.
  async function run(again = false) {
    state.running = true;
    state.ended = false;
    state.exitCode = null;
    state.paused = false;
    wakeBar();
    const code = await module.ccall('globz_run', 'number',
      ['string', 'string', 'number', 'number', 'string', 'string', 'number', 'number', 'number'],
      [again ? '' : options.startAt, options.keys, options.trace ? 1 : 0, options.fullSpeed ? 1 : 0,
        options.pauseAt, timelineText, audio.rate, state.volume, state.muted ? 1 : 0],
      { async: true });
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
  async function start(byPerson = true) {
    if (state.started) return;
    state.started = true;
    $('start').hidden = true;
    resumeAudio();
    if (byPerson && state.running) {
      send(Input.Key, SET1.Enter, 1);
      send(Input.Key, SET1.Enter, 0);
    }
  }

  $('start').addEventListener('pointerup', (e) => { e.stopPropagation(); start(); });

  $('full').innerHTML = ICONS.full;
  drawBar();
  if (!PictureGl.SCALINGS.includes(options.scaling)) {
    showError(`globz: unknown scaling '${options.scaling}' (integer, sharp or fit)`);
    return;
  }
  Promise.all([load(), openAudio()]).then(() => {
    if (options.autoplay) start(false);
    else if (!state.started) $('start').hidden = false;
    run();
  }, (e) => showError(e.message));
})();
