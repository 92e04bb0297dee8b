// The picture drawn through WebGL as the window draws it (host/picture): the scalings
// integer, sharp and fit, and the CRT look. Where the picture goes and the look's tables come
// from that same C++ code (`pictureCode`, given by page.js), and the shader reads them as the
// CPU does, so that both give the same pixels. create returns null where WebGL is
// unavailable; the page then draws on a 2D canvas as before. Nor is WebGL taken where the
// browser would draw it in software (no graphics card, or a blocked one): a software
// rasteriser runs the shader for every output pixel on the CPU, several cores' worth at
// 1280 x 960, where the 2D canvas costs a few per cent; `allowSoftware` takes it anyway (for
// tests in a headless browser).
'use strict';

const PictureGl = (function () {
  const SCALINGS = ['integer', 'sharp', 'fit'];
  const VERTEX = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

  // Integer arithmetic in floats: every floor(a / b) of whole numbers is taken as
  // floor((a + 0.5) / b), which no rounding of the division can move across a whole number.
  const FRAGMENT = `
precision highp float;
uniform sampler2D picture;
uniform sampler2D rowClasses;
uniform vec2 classSize;
uniform sampler2D levels;
uniform float levelRows;
uniform vec2 source;
uniform vec4 rect;
uniform float outHeight;
uniform bool sharp;
uniform bool crt;

float idiv(float a, float b) { return floor((a + 0.5) / b); }

// Output pixel p of an axis of w pixels showing n: the two source pixels and the second's
// weight of 256 (axis_map.cpp).
vec3 axis(float p, float n, float w) {
  if (!sharp || w < n) {
    float s = idiv((2.0 * p + 1.0) * n, 2.0 * w);
    return vec3(s, s, 0.0);
  }
  float left = idiv(p * n, w);
  float right = idiv((p + 1.0) * n - 1.0, w);
  if (left == right) return vec3(left, left, 0.0);
  float weight = idiv(256.0 * ((p + 1.0) * n - right * w) + floor(n / 2.0), n);
  if (weight == 0.0) return vec3(left, left, 0.0);
  if (weight == 256.0) return vec3(right, right, 0.0);
  return vec3(left, right, weight);
}

vec3 texel(float x, float y) {
  return floor(texture2D(picture, (vec2(x, y) + 0.5) / source).rgb * 255.0 + 0.5);
}
vec3 blend(vec3 a, vec3 b, float weight) {
  return floor((a * (256.0 - weight) + b * weight + 128.0) / 256.0);
}
float level(float value, float row) {
  return floor(texture2D(levels, vec2((value + 0.5) / 256.0, (row + 0.5) / levelRows)).r * 255.0 + 0.5);
}

void main() {
  vec2 p = vec2(floor(gl_FragCoord.x), outHeight - 1.0 - floor(gl_FragCoord.y)) - rect.xy;
  if (p.x < 0.0 || p.y < 0.0 || p.x >= rect.z || p.y >= rect.w) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 cx = axis(p.x, source.x, rect.z);
  vec3 cy = axis(p.y, source.y, rect.w);
  vec3 upper = blend(texel(cx.x, cy.x), texel(cx.y, cy.x), cx.z);
  vec3 c = upper;
  if (cy.z > 0.0) c = blend(upper, blend(texel(cx.x, cy.y), texel(cx.y, cy.y), cx.z), cy.z);
  if (crt) {
    // Row classes are laid out classSize.x picture rows a texture row; the levels of class c
    // are in row 2c through a dim stripe, 2c + 1 through a bright one (crt_textures.h).
    vec2 at = vec2(p.y - classSize.x * floor(p.y / classSize.x), floor(p.y / classSize.x)) + 0.5;
    float row = 2.0 * floor(texture2D(rowClasses, at / classSize).r * 255.0 + 0.5);
    float stripe = p.x - 3.0 * floor(p.x / 3.0);
    c = vec3(level(c.r, row + (stripe == 0.0 ? 1.0 : 0.0)),
             level(c.g, row + (stripe == 1.0 ? 1.0 : 0.0)),
             level(c.b, row + (stripe == 2.0 ? 1.0 : 0.0)));
  }
  gl_FragColor = vec4(c / 255.0, 1.0);
}`;

  function compile(gl, type, text) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  function link(gl) {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    return program;
  }

  function texture(gl, unit) {
    const t = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const [k, v] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) gl.texParameteri(gl.TEXTURE_2D, k, v);
    return t;
  }

  // Browsers do not all refuse a software context when asked to (failIfMajorPerformanceCaveat):
  // the renderer's name tells, where the browser gives it.
  function drawsInSoftware(gl) {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
  }

  // Draws on `canvas`, which the caller sizes to the output in device pixels.
  // `pictureCode.rect(scaling, outW, outH)` gives the picture's rectangle ({ x, y, w, h }, the
  // scaling by its place in SCALINGS), `pictureCode.crtTextures(w, h, sourceRows)` the look's
  // two textures ({ pixels, width, height }: the levels, then the row classes).
  function create(canvas, allowSoftware, pictureCode) {
    const attributes = { alpha: false, antialias: false, depth: false, stencil: false,
      premultipliedAlpha: false, preserveDrawingBuffer: false, powerPreference: 'low-power',
      failIfMajorPerformanceCaveat: !allowSoftware };
    const context = (c) => {
      try {
        return c.getContext('webgl', attributes);
      } catch (e) {
        return null;
      }
    };
    // Asked on a canvas of its own: one that has given a WebGL context gives no 2D one.
    // So is the shader tried there, so that a failure still leaves the 2D canvas.
    const probe = context(document.createElement('canvas'));
    if (!probe || (!allowSoftware && drawsInSoftware(probe))) return null;
    try {
      link(probe);
    } catch (e) {
      console.warn('globz: no WebGL drawing: ' + e.message);
      return null;
    } finally {
      const lose = probe.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    const gl = context(canvas);
    if (!gl) return null;
    let program, pictureTexture, classTexture, levelTexture;
    let at = null;
    let sourceW = 0, sourceH = 0;
    let crtKey = '';
    let latest = null; // the last picture taken: { rgba, width, height }
    const look = { scaling: 'sharp', crt: false };

    // Everything the context holds; again after the browser has lost it and given it back
    // (a driver reset, a graphics card switch), with the last picture.
    function setUp() {
      program = link(gl);
      gl.useProgram(program);
      at = (name) => gl.getUniformLocation(program, name);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      const corner = gl.getAttribLocation(program, 'corner');
      gl.enableVertexAttribArray(corner);
      gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      pictureTexture = texture(gl, 0);
      classTexture = texture(gl, 1);
      levelTexture = texture(gl, 2);
      gl.uniform1i(at('picture'), 0);
      gl.uniform1i(at('rowClasses'), 1);
      gl.uniform1i(at('levels'), 2);
      sourceW = sourceH = 0;
      crtKey = '';
    }
    setUp();
    canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => {
      setUp();
      if (latest) {
        drawer.take(latest.rgba, latest.width, latest.height);
        drawer.draw();
      }
    });

    function prepareCrt(rect) {
      const key = rect.w + ' ' + rect.h + ' ' + sourceH;
      if (key === crtKey) return;
      crtKey = key;
      const [levels, classes] = pictureCode.crtTextures(rect.w, rect.h, sourceH);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, classTexture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, classes.width, classes.height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, classes.pixels);
      gl.uniform2f(at('classSize'), classes.width, classes.height);
      gl.activeTexture(gl.TEXTURE2);
      gl.bindTexture(gl.TEXTURE_2D, levelTexture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, levels.width, levels.height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, levels.pixels);
      gl.uniform1f(at('levelRows'), levels.height);
    }

    const drawer = {
      look,
      // The picture's RGBA pixels, into the texture (kept by the caller until the next one).
      take(rgba, width, height) {
        latest = { rgba, width, height };
        if (gl.isContextLost()) return;
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
        if (width !== sourceW || height !== sourceH) {
          sourceW = width;
          sourceH = height;
          crtKey = '';
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        }
      },
      draw() {
        if (!sourceW || gl.isContextLost()) return;
        // The browser may give a smaller drawing buffer than asked for (a very large canvas).
        const outW = gl.drawingBufferWidth, outH = gl.drawingBufferHeight;
        const rect = pictureCode.rect(SCALINGS.indexOf(look.scaling), outW, outH);
        if (rect.w <= 0 || rect.h <= 0) return;
        if (look.crt) prepareCrt(rect);
        gl.viewport(0, 0, outW, outH);
        gl.uniform2f(at('source'), sourceW, sourceH);
        gl.uniform4f(at('rect'), rect.x, rect.y, rect.w, rect.h);
        gl.uniform1f(at('outHeight'), outH);
        gl.uniform1i(at('sharp'), look.scaling === 'sharp' ? 1 : 0);
        gl.uniform1i(at('crt'), look.crt ? 1 : 0);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
      // What the canvas shows, top row first, RGB: drawn again and read at once, before the
      // browser has taken the drawing buffer.
      read() {
        this.draw();
        const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
        const rgba = new Uint8Array(w * h * 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        const rgb = new Uint8Array(w * h * 3);
        for (let y = 0; y < h; y++) {
          const from = (h - 1 - y) * w * 4;
          for (let x = 0; x < w; x++) {
            rgb[(y * w + x) * 3] = rgba[from + x * 4];
            rgb[(y * w + x) * 3 + 1] = rgba[from + x * 4 + 1];
            rgb[(y * w + x) * 3 + 2] = rgba[from + x * 4 + 2];
          }
        }
        return { width: w, height: h, rgb };
      },
    };
    return drawer;
  }

  return { SCALINGS, create, nextScaling: (s) => SCALINGS[(SCALINGS.indexOf(s) + 1) % SCALINGS.length] };
})();
