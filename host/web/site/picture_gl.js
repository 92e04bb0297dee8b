// The picture drawn through WebGL as the window draws it (host/picture): the scalings
// integer, sharp and fit, and the CRT look. Where the picture goes, the scaling's columns and
// rows and the look's tables come from that same C++ code (`pictureCode`, given by page.js),
// and the shader only looks them up, so that both give the same pixels. create returns null where WebGL is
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

  // The tables are C++'s (shader_textures.h): every long one laid out in rows of a texture,
  // `size.x` entries a row, and each byte read back as the whole number it was.
  const FRAGMENT = `
precision highp float;
uniform sampler2D picture;
uniform vec2 source;
uniform sampler2D columns;
uniform vec2 columnsSize;
uniform sampler2D rows;
uniform vec2 rowsSize;
uniform sampler2D classes;
uniform vec2 classesSize;
uniform sampler2D levels;
uniform vec2 levelsSize;
uniform vec4 rect;
uniform float outHeight;
uniform bool crt;

vec4 entry(sampler2D table, vec2 size, float i) {
  vec2 at = vec2(i - size.x * floor(i / size.x), floor(i / size.x)) + 0.5;
  return floor(texture2D(table, at / size) * 255.0 + 0.5);
}
// Output pixel i of an axis: the two source pixels and the second's weight of 256.
vec3 axis(sampler2D map, vec2 size, float i) {
  vec4 t = entry(map, size, i);
  float first = t.r + 256.0 * t.g;
  return vec3(first, first + t.b, t.a);
}
vec3 texel(float x, float y) {
  return floor(texture2D(picture, (vec2(x, y) + 0.5) / source).rgb * 255.0 + 0.5);
}
vec3 blend(vec3 a, vec3 b, float weight) {
  return floor((a * (256.0 - weight) + b * weight + 128.0) / 256.0);
}
// The look's levels of a row class: row 2c through a dim stripe, 2c + 1 through a bright one.
float level(float value, float row) {
  return floor(texture2D(levels, (vec2(value, row) + 0.5) / levelsSize).r * 255.0 + 0.5);
}

void main() {
  vec2 p = vec2(floor(gl_FragCoord.x), outHeight - 1.0 - floor(gl_FragCoord.y)) - rect.xy;
  if (p.x < 0.0 || p.y < 0.0 || p.x >= rect.z || p.y >= rect.w) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 cx = axis(columns, columnsSize, p.x);
  vec3 cy = axis(rows, rowsSize, p.y);
  vec3 upper = blend(texel(cx.x, cy.x), texel(cx.y, cy.x), cx.z);
  vec3 c = upper;
  if (cy.z > 0.0) c = blend(upper, blend(texel(cx.x, cy.y), texel(cx.y, cy.y), cx.z), cy.z);
  if (crt) {
    float row = 2.0 * entry(classes, classesSize, p.y).r;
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

  // Draws on `canvas`, which the caller sizes to the output in device pixels. `pictureCode`
  // answers with C++'s geometry and tables, a scaling named by its place in SCALINGS:
  //   rect(scaling, outW, outH): the picture's rectangle { x, y, w, h };
  //   axisTextures(scaling, sourceW, sourceH, w, h): [columns, rows];
  //   crtTextures(w, h, sourceRows): [levels, classes];
  // each texture { texels, width, height, bytes } (bytes a texel: 1 luminance, 4 RGBA).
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
    let program, pictureTexture;
    let at = null;
    let sourceW = 0, sourceH = 0;
    // The tables, each in a texture unit of its own after the picture's, and what they were
    // last made for.
    const TABLES = ['columns', 'rows', 'classes', 'levels'];
    let tables = {};
    let axisKey = '', crtKey = '';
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
      gl.uniform1i(at('picture'), 0);
      tables = {};
      TABLES.forEach((name, i) => {
        tables[name] = { unit: i + 1, texture: texture(gl, i + 1) };
        gl.uniform1i(at(name), i + 1);
      });
      sourceW = sourceH = 0;
      axisKey = crtKey = '';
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

    function upload(name, t) {
      gl.activeTexture(gl.TEXTURE0 + tables[name].unit);
      gl.bindTexture(gl.TEXTURE_2D, tables[name].texture);
      const format = t.bytes === 4 ? gl.RGBA : gl.LUMINANCE;
      gl.texImage2D(gl.TEXTURE_2D, 0, format, t.width, t.height, 0, format, gl.UNSIGNED_BYTE, t.texels);
      gl.uniform2f(at(name + 'Size'), t.width, t.height);
    }

    function prepare(scaling, rect) {
      const axes = [scaling, sourceW, sourceH, rect.w, rect.h].join(' ');
      if (axes !== axisKey) {
        axisKey = axes;
        const [columns, rows] = pictureCode.axisTextures(scaling, sourceW, sourceH, rect.w, rect.h);
        upload('columns', columns);
        upload('rows', rows);
      }
      const crt = [rect.w, rect.h, sourceH].join(' ');
      if (look.crt && crt !== crtKey) {
        crtKey = crt;
        const [levels, classes] = pictureCode.crtTextures(rect.w, rect.h, sourceH);
        upload('levels', levels);
        upload('classes', classes);
      }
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
          axisKey = crtKey = '';
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        }
      },
      draw() {
        if (!sourceW || gl.isContextLost()) return;
        // The browser may give a smaller drawing buffer than asked for (a very large canvas).
        const outW = gl.drawingBufferWidth, outH = gl.drawingBufferHeight;
        const scaling = SCALINGS.indexOf(look.scaling);
        const rect = pictureCode.rect(scaling, outW, outH);
        if (rect.w <= 0 || rect.h <= 0) return;
        prepare(scaling, rect);
        gl.viewport(0, 0, outW, outH);
        gl.uniform2f(at('source'), sourceW, sourceH);
        gl.uniform4f(at('rect'), rect.x, rect.y, rect.w, rect.h);
        gl.uniform1f(at('outHeight'), outH);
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
