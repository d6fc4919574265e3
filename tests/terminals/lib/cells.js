// Reads a terminal's screen from a screenshot (binary PPM) cell by cell.
//   node cells.js calibrate SHOT [ROWS]
//                                  the grid from the calibration picture (row 1 red, row ROWS
//                                  blue, 80 cells each; ROWS is 25 unless given): prints
//                                  "x0 y0 cellWidth cellHeight"
//   node cells.js grid SHOT X0 Y0 W H [ROWS]
//                                  prints five layers of ROWS rows of 80 letters each: each
//                                  cell's background, its strokes, its ink, the colour of its
//                                  top quarter and that of its bottom quarter
//   node cells.js differ GRID GRID prints how many cells two such grids show otherwise
//   node cells.js settle OUT PREVIOUS SECONDS X0 Y0 W H ROWS [CHECK [ENDED]]
//                                  waits for the next screen (see settle below)
// Colour letters: k black, d dark grey, w light grey or white, r red, y yellow or brown,
// g green, c cyan, b blue, m magenta (judged by hue, so that every terminal's palette
// reads the same). Strokes: '-' a horizontal line across the cell, '|' a vertical line
// through it, '+' both, '.' neither: where the frames of the windows are. Ink: '#' where
// the cell shows a glyph (some of its pixels differ from its background), '.' where not.
// The quarters tell a half block (the screen saver's banner) from a cell of one colour,
// whose background alone is a toss-up between its two halves.
'use strict';
const fs = require('fs');

function readPpm(path) {
  return parsePpm(fs.readFileSync(path));
}

function parsePpm(data) {
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (data[at] === 0x20 || data[at] === 0x0a || data[at] === 0x0d || data[at] === 0x09) at++;
    if (data[at] === 0x23) { while (data[at] !== 0x0a) at++; continue; }
    let start = at;
    while (data[at] > 0x20) at++;
    fields.push(data.toString('latin1', start, at));
  }
  if (fields[0] !== 'P6' || fields[3] !== '255') throw new Error('not an 8-bit binary PPM');
  at++;
  return { width: +fields[1], height: +fields[2], pixels: data.subarray(at) };
}

function classify(r, g, b) {
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  const saturation = max === 0 ? 0 : (max - min) / max;
  if (max < 50) return 'k';
  if (saturation < 0.3 || max - min < 40) return max < 150 ? 'd' : 'w';
  let hue;
  if (max === r) hue = (60 * (g - b) / (max - min) + 360) % 360;
  else if (max === g) hue = 60 * (b - r) / (max - min) + 120;
  else hue = 60 * (r - g) / (max - min) + 240;
  if (hue < 20 || hue >= 330) return 'r';
  if (hue < 75) return 'y';
  if (hue < 165) return 'g';
  if (hue < 195) return 'c';
  if (hue < 265) return 'b';
  return 'm';
}

// A screen has few colours: each is judged once.
const judged = new Map();
function classAt(img, x, y) {
  const i = (y * img.width + x) * 3;
  const rgb = (img.pixels[i] << 16) | (img.pixels[i + 1] << 8) | img.pixels[i + 2];
  let c = judged.get(rgb);
  if (c === undefined) judged.set(rgb, c = classify(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]));
  return c;
}

function box(img, letter) {
  let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
  for (let y = 0; y < img.height; y++)
    for (let x = 0; x < img.width; x++)
      if (classAt(img, x, y) === letter) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
  return x1 < 0 ? null : { x0, y0, x1, y1 };
}

function calibrate(img, rows) {
  const red = box(img, 'r'), blue = box(img, 'b');
  if (!red || !blue) throw new Error('calibration rows not seen (red ' + !!red + ', blue ' + !!blue + ')');
  const cellWidth = (red.x1 + 1 - red.x0) / 80;
  const cellHeight = (blue.y0 - red.y0) / (rows - 1);
  if (cellWidth < 4 || cellHeight < 6 || Math.abs((red.y1 + 1 - red.y0) - cellHeight) > 2)
    throw new Error(`calibration rows do not make a grid: red ${JSON.stringify(red)} blue ${JSON.stringify(blue)}`);
  return [red.x0, red.y0, cellWidth, cellHeight];
}

// The class that most pixels of some pixel rows of a cell have.
function mostOf(lines) {
  const counts = {};
  for (const line of lines) for (const c of line) counts[c] = (counts[c] || 0) + 1;
  let best = 'k', most = -1;
  for (const c in counts) if (counts[c] > most) { most = counts[c]; best = c; }
  return best;
}

function grid(img, x0, y0, w, h, rowCount) {
  const backgrounds = [], strokes = [], inks = [], tops = [], bottoms = [];
  for (let row = 0; row < rowCount; row++) {
    let bgLine = '', strokeLine = '', inkLine = '', topLine = '', bottomLine = '';
    for (let col = 0; col < 80; col++) {
      const left = Math.round(x0 + col * w), right = Math.round(x0 + (col + 1) * w);
      const top = Math.round(y0 + row * h), bottom = Math.round(y0 + (row + 1) * h);
      if (right > img.width || bottom > img.height) {
        bgLine += '?'; strokeLine += '?'; inkLine += '?'; topLine += '?'; bottomLine += '?';
        continue;
      }
      const counts = {};
      const cls = [];
      for (let y = top; y < bottom; y++) {
        const line = [];
        for (let x = left; x < right; x++) {
          const c = classAt(img, x, y);
          counts[c] = (counts[c] || 0) + 1;
          line.push(c);
        }
        cls.push(line);
      }
      let bg = 'k', most = -1;
      for (const c in counts) if (counts[c] > most) { most = counts[c]; bg = c; }
      bgLine += bg;
      inkLine += (right - left) * (bottom - top) - most >= 0.03 * (right - left) * (bottom - top) ? '#' : '.';
      // A line across the cell: a pixel row (in the middle half) almost all foreground; a
      // line through it: a pixel column (in the middle half) foreground over most of its height.
      const rows = bottom - top, cols = right - left;
      let across = false, through = false;
      for (let y = Math.floor(rows / 4); y < Math.ceil(rows * 3 / 4) && !across; y++)
        across = cls[y].filter(c => c !== bg).length >= 0.8 * cols;
      for (let x = Math.floor(cols / 4); x < Math.ceil(cols * 3 / 4) && !through; x++) {
        let n = 0;
        for (let y = 0; y < rows; y++) if (cls[y][x] !== bg) n++;
        through = n >= 0.75 * rows;
      }
      strokeLine += across && through ? '+' : across ? '-' : through ? '|' : '.';
      const quarter = Math.max(1, Math.floor(rows / 4));
      topLine += mostOf(cls.slice(0, quarter));
      bottomLine += mostOf(cls.slice(rows - quarter));
    }
    backgrounds.push(bgLine);
    strokes.push(strokeLine);
    inks.push(inkLine);
    tops.push(topLine);
    bottoms.push(bottomLine);
  }
  return backgrounds.concat(strokes, inks, tops, bottoms);
}

// How many cells two grids (files of the layers above, of the same size) show otherwise in
// any layer.
function differ(a, b) {
  const read = f => fs.readFileSync(f, 'latin1').trimEnd().split('\n');
  return differLines(read(a), read(b));
}

function differLines(la, lb) {
  if (la.length !== lb.length) return 80 * Math.max(la.length, lb.length) / 5;
  const rows = la.length / 5, cells = new Set();
  for (let i = 0; i < la.length; i++)
    for (let col = 0; col < 80; col++)
      if (la[i][col] !== lb[i][col]) cells.add((i % rows) * 80 + col);
  return cells.size;
}

// settle: screenshots of the X display ($DISPLAY) until the screen is none of PREVIOUS (grid
// files, separated by commas; those not there are left out), the
// check holds on it ('title': ten red cells in a row on row 1, 'no-title': not so, 'any'),
// and two shots in a row show it alike but for one cell (a blinking cursor). Writes the last
// grid to OUT and its screenshot to OUT.ppm; exits 1 when SECONDS have passed, or three shots
// after the file ENDED has appeared (the program has ended without showing it).
function settle(out, previousFile, seconds, x0, y0, w, h, rows, check, ended) {
  const { spawnSync } = require('child_process');
  const previous = previousFile.split(',').filter(f => fs.existsSync(f))
    .map(f => fs.readFileSync(f, 'latin1').trimEnd().split('\n'));
  const isNew = g => previous.every(p => differLines(g, p) > 1);
  const until = Date.now() + seconds * 1000;
  const checks = {
    any: () => true,
    title: g => /r{10}/.test(g[0]),
    'no-title': g => !/r{10}/.test(g[0]),
  };
  let last = null, afterEnd = 0, shot = null, lines = null;
  for (;;) {
    const grab = spawnSync('import', ['-window', 'root', '-depth', '8', 'ppm:-'], { maxBuffer: 1 << 26 });
    if (grab.status !== 0) throw new Error('import failed: ' + grab.stderr);
    shot = grab.stdout;
    lines = grid(parsePpm(shot), x0, y0, w, h, rows);
    let done = false;
    if (isNew(lines) && checks[check](lines)) {
      done = last !== null && differLines(lines, last) <= 1;
      last = lines;
    } else {
      last = null;
    }
    if (done) break;
    if (ended && fs.existsSync(ended) && ++afterEnd >= 3) break;
    if (Date.now() > until) break;
    spawnSync('sleep', ['0.05']);
  }
  fs.writeFileSync(out, lines.join('\n') + '\n');
  fs.writeFileSync(out + '.ppm', shot);
  return last !== null && differLines(lines, last) <= 1 && isNew(lines);
}

module.exports = { classify };
if (require.main !== module) return;

const [mode, shot, ...numbers] = process.argv.slice(2);
try {
  if (mode === 'differ') {
    console.log(differ(shot, numbers[0]));
    process.exit(0);
  }
  if (mode === 'settle') {
    const [previous, seconds, x0, y0, w, h, rows, check, ended] = numbers;
    process.exit(settle(shot, previous, +seconds, +x0, +y0, +w, +h, +rows, check || 'any', ended) ? 0 : 1);
  }
  const img = readPpm(shot);
  if (mode === 'calibrate') console.log(calibrate(img, +(numbers[0] || 25)).join(' '));
  else if (mode === 'grid') {
    const [x0, y0, w, h, rows] = numbers.map(Number);
    console.log(grid(img, x0, y0, w, h, rows || 25).join('\n'));
  } else throw new Error('usage: cells.js calibrate SHOT [ROWS] | grid SHOT X0 Y0 W H [ROWS] | differ GRID GRID');
} catch (e) {
  console.error('cells.js: ' + e.message);
  process.exit(1);
}
