// The panes drawn with WebGL2: each tile an R16UI texture of its cells
// (fetched NEAREST: texelFetch of the cell under the pixel), each colour map
// a 257 x 1 RGBA8 texture indexed by a cell's byte (256: missing), so a new
// map is one redraw. A tile's quad lies where the window's pane_tiles.cpp
// puts it: its level-0 cells (the last cell of an odd level pools fewer and
// only its part inside the field is drawn), stretched from view cells over
// the field's cells the camera lays out.
import { pixelOfCell } from "./layout.js";

const kVertexShader = `#version 300 es
in vec2 corner;        // (0, 0) bottom left .. (1, 1) top right
uniform vec4 quad;     // left, top, right, bottom, page pixels (y down)
uniform vec2 page;     // the page's size in pixels
uniform vec2 drawn;    // the tile's cells the quad shows across, up
out vec2 cell;
void main() {
  float x = mix(quad.x, quad.z, corner.x);
  float y = mix(quad.w, quad.y, corner.y);
  cell = corner * drawn;
  gl_Position = vec4(2.0 * x / page.x - 1.0, 1.0 - 2.0 * y / page.y, 0.0, 1.0);
}`;

const kFragmentShader = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D cells;
uniform sampler2D table;
in vec2 cell;
out vec4 colour;
void main() {
  ivec2 size = textureSize(cells, 0);
  ivec2 at = clamp(ivec2(floor(cell)), ivec2(0), size - 1);
  uint q = texelFetch(cells, at, 0).r;
  int entry = q == 65535u ? 256 : int(q >> 8u);
  colour = texelFetch(table, ivec2(entry, 0), 0);
}`;

// The window's background
const kBackground = [0.12, 0.12, 0.12, 1];

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    throw new Error(`a shader did not compile: ${gl.getShaderInfoLog(shader)}`);
  }
  return shader;
}

export class Renderer {
  constructor(canvas) {
    const gl = canvas.getContext("webgl2", { antialias: false, preserveDrawingBuffer: true });
    if (!gl) {
      throw new Error("this browser gives no WebGL2: the panes cannot be drawn");
    }
    this.gl = gl;
    this.canvas = canvas;
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, kFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(`the shaders did not link: ${gl.getProgramInfoLog(program)}`);
    }
    this.program = program;
    this.where = {};
    for (const name of ["quad", "page", "drawn", "cells", "table"]) {
      this.where[name] = gl.getUniformLocation(program, name);
    }
    this.vertices = gl.createVertexArray();
    gl.bindVertexArray(this.vertices);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, "corner");
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindVertexArray(null);
    this.tables = new Map();  // map name -> texture
  }

  static texture(gl) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return texture;
  }

  // A texture of a tile's cells (a Uint16Array, its bottom row first).
  tileTexture(width, height, cells, reuse = null) {
    const gl = this.gl;
    const texture = reuse ?? Renderer.texture(gl);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R16UI, width, height, 0, gl.RED_INTEGER,
                  gl.UNSIGNED_SHORT, cells);
    return texture;
  }

  releaseTexture(texture) {
    if (texture) {
      this.gl.deleteTexture(texture);
    }
  }

  // The 257 RGBA colours of a map (colormaps.js).
  setTable(name, rgba) {
    const gl = this.gl;
    let texture = this.tables.get(name);
    if (!texture) {
      texture = Renderer.texture(gl);
      this.tables.set(name, texture);
    }
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, rgba.length / 4, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  rgba);
  }

  hasTable(name) {
    return this.tables.has(name);
  }

  // Sizes the canvas to the page (in device pixels) and clears it.
  begin(pageWidth, pageHeight, devicePixels) {
    const gl = this.gl;
    const width = Math.max(1, Math.round(pageWidth * devicePixels));
    const height = Math.max(1, Math.round(pageHeight * devicePixels));
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.pageWidth = pageWidth;
    this.pageHeight = pageHeight;
    this.devicePixels = devicePixels;
    gl.viewport(0, 0, width, height);
    gl.disable(gl.SCISSOR_TEST);
    gl.clearColor(...kBackground);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  // Draws tiles in a pane. `pane`: {rect, camera, field: {width, height},
  // view: [w0, h0] (level 0 of its pyramid), map}; tiles: cache entries with
  // {level, column, row, width, height, texture}, drawn in the order given.
  drawPane(pane, tiles, tileSide) {
    const gl = this.gl;
    const table = this.tables.get(pane.map);
    if (!table || tiles.length === 0) {
      return;
    }
    const s = this.devicePixels;
    const { rect, camera, field } = pane;
    const [viewX, viewY] = pane.view;
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(Math.round(rect.x * s), Math.round((this.pageHeight - (rect.y + rect.height)) * s),
               Math.round(rect.width * s), Math.round(rect.height * s));
    gl.useProgram(this.program);
    gl.bindVertexArray(this.vertices);
    gl.uniform2f(this.where.page, this.pageWidth, this.pageHeight);
    gl.uniform1i(this.where.cells, 0);
    gl.uniform1i(this.where.table, 1);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, table);
    gl.activeTexture(gl.TEXTURE0);
    // view cells onto the field's cells the camera lays out
    const fx = field.width / viewX;
    const fy = field.height / viewY;
    for (const tile of tiles) {
      const scale = 2 ** tile.level;
      const x0 = tile.column * tileSide * scale;
      const y0 = tile.row * tileSide * scale;
      const x1 = Math.min(viewX, (tile.column * tileSide + tile.width) * scale);
      const y1 = Math.min(viewY, (tile.row * tileSide + tile.height) * scale);
      const topLeft = pixelOfCell(rect, field.width, field.height, camera, x0 * fx, y1 * fy);
      const bottomRight = pixelOfCell(rect, field.width, field.height, camera, x1 * fx, y0 * fy);
      gl.uniform4f(this.where.quad, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
      gl.uniform2f(this.where.drawn, (x1 - x0) / scale, (y1 - y0) / scale);
      gl.bindTexture(gl.TEXTURE_2D, tile.texture);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
    gl.bindVertexArray(null);
    gl.disable(gl.SCISSOR_TEST);
  }
}
