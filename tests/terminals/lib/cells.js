// Reads a terminal's screen from a screenshot (binary PPM) cell by cell.
//   node cells.js calibrate SHOT   the grid from the calibration picture (row 1 red, row 25
//                                  blue, 80 cells each): prints "x0 y0 cellWidth cellHeight"
//   node cells.js grid SHOT X0 Y0 W H
//                                  prints 25 rows of 80 letters, each cell's background, then
//                                  25 rows of its strokes, then 25 rows of its ink
// Background letters: k black, d dark grey, w light grey or white, r red, y yellow or brown,
// g green, c cyan, b blue, m magenta (judged by hue, so that every terminal's palette
// reads the same). Strokes: '-' a horizontal line across the cell, '|' a vertical line
// through it, '+' both, '.' neither: where the frames of the windows are. Ink: '#' where
// the cell shows a glyph (some of its pixels differ from its background), '.' where not.
'use strict';
const fs = require('fs');

function readPpm(path) {
  const data = fs.readFileSync(path);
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

function classAt(img, x, y) {
  const i = (y * img.width + x) * 3;
  return classify(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]);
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

function calibrate(img) {
  const red = box(img, 'r'), blue = box(img, 'b');
  if (!red || !blue) throw new Error('calibration rows not seen (red ' + !!red + ', blue ' + !!blue + ')');
  const cellWidth = (red.x1 + 1 - red.x0) / 80;
  const cellHeight = (blue.y0 - red.y0) / 24;
  if (cellWidth < 4 || cellHeight < 6 || Math.abs((red.y1 + 1 - red.y0) - cellHeight) > 2)
    throw new Error(`calibration rows do not make a grid: red ${JSON.stringify(red)} blue ${JSON.stringify(blue)}`);
  return [red.x0, red.y0, cellWidth, cellHeight];
}

function grid(img, x0, y0, w, h) {
  const backgrounds = [], strokes = [], inks = [];
  for (let row = 0; row < 25; row++) {
    let bgLine = '', strokeLine = '', inkLine = '';
    for (let col = 0; col < 80; col++) {
      const left = Math.round(x0 + col * w), right = Math.round(x0 + (col + 1) * w);
      const top = Math.round(y0 + row * h), bottom = Math.round(y0 + (row + 1) * h);
      if (right > img.width || bottom > img.height) { bgLine += '?'; strokeLine += '?'; inkLine += '?'; continue; }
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
    }
    backgrounds.push(bgLine);
    strokes.push(strokeLine);
    inks.push(inkLine);
  }
  return backgrounds.concat(strokes, inks);
}

const [mode, shot, ...numbers] = process.argv.slice(2);
try {
  const img = readPpm(shot);
  if (mode === 'calibrate') console.log(calibrate(img).join(' '));
  else if (mode === 'grid') console.log(grid(img, ...numbers.map(Number)).join('\n'));
  else throw new Error('usage: cells.js calibrate|grid SHOT [X0 Y0 W H]');
} catch (e) {
  console.error('cells.js: ' + e.message);
  process.exit(1);
}
