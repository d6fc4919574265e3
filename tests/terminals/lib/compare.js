// Compares each terminal's screens cell by cell with xterm's: the main menu, the four pages,
// the screen saver and the closing screen, as lib/xcheck.bash kept them (NAME.screens/, the
// layers of cells.js) and as xterm.js kept them from its buffer (xtermjs.screens/: each
// cell's character and colours, where the cursor is).
//   node compare.js OUT NAME...   adds the checks cells-menu, cells-page1..4, cells-saver and
//                                 cells-end to OUT/NAME.results (the differences to NAME.log)
// Every terminal is held to xterm's screens of the same locale; xterm itself, and xterm.js,
// to what xterm.js's buffer holds, so that the two emulators vouch for each other. xterm.js's
// characters say what a cell must show: a frame line must be a line across or through the
// cell; a half block (the saver's banner) a glyph, with the background's colour in its
// other half (fonts draw the solid half to different heights); every other cell its colour
// at top and bottom and a glyph or none; where the program leaves the colours alone (the
// closing screen), each terminal's own background. The cell under a shown cursor is left out
// (terminals draw it each their own way, some blinking). The saver's banner is compared where
// each terminal drew it (it jumps to a random place), and the closing screen from its title
// bar to the notice's last row (GNU screen without its alternate screen prints it below the
// program's last one; what comes after the notice is the shell's).
'use strict';
const fs = require('fs');
const path = require('path');

const SCREENS = [['menu', 'menu'], ['page1', 'page1'], ['page2', 'page2'], ['page3', 'page3'],
  ['page4', 'page4'], ['saver', 'saver'], ['closing', 'end']];
const HLINE = new Set([...'─═']), VLINE = new Set([...'│║']);
// A glyph of a few pixels ('.' of a small font) may show as no ink at all: its ink is not judged.
const TINY = new Set([...".,:;'`-_"]);
const kindOf = ch => (ch === ' ' || ch === '\u00a0' ? 'blank' : ch === '▀' ? 'upper' : ch === '▄' ? 'lower'
  : ch === '█' ? 'full' : HLINE.has(ch) ? 'hline' : VLINE.has(ch) ? 'vline' : TINY.has(ch) ? 'tiny' : 'glyph');

// A screen: rows of cells { top, bottom, ink, stroke } (a screenshot's grid) or { ch, bg, fg }
// (xterm.js's buffer), with the cursor where it is shown.
function readGrid(file) {
  const lines = fs.readFileSync(file, 'latin1').trimEnd().split('\n');
  const own = path.join(path.dirname(file), 'own-background');
  const ownBg = fs.existsSync(own) ? fs.readFileSync(own, 'latin1').trim() : 'w';
  const rows = lines.length / 5, grid = [];
  for (let r = 0; r < rows; r++) {
    const row = [];
    for (let c = 0; c < 80; c++)
      row.push({ stroke: lines[rows + r][c], ink: lines[2 * rows + r][c], top: lines[3 * rows + r][c],
                 bottom: lines[4 * rows + r][c] });
    grid.push(row);
  }
  return { cells: grid, ownBg };
}
function readBuffer(file) {
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  const cells = data.chars.map((line, r) => [...line].slice(0, 80).map((ch, c) =>
    ({ ch, bg: data.bg[r][c], fg: data.fg[r][c], own: data.ownBg[r][c] === '1' })));
  return { cells, cursor: data.cursor };
}
const blankShot = { top: 'k', bottom: 'k', ink: '.', stroke: '.' };
const blankBuffer = { ch: ' ', bg: 'k', fg: 'w', own: false };

// Where the saver's banner is: the row of its text (blue over twenty cells in a row or more,
// some of them blank: the rows above and below are half blocks, or in the C locale the
// solid block's stand-in) and the banner's first column; null when there is none.
function bannerOf(screen) {
  for (let r = 0; r < screen.cells.length; r++) {
    const cells = screen.cells[r];
    const line = cells.map(x => (x.ch !== undefined ? x.bg : x.top === x.bottom ? x.top : '.')).join('');
    const at = line.search(/b{20}/);
    const blanks = cells.slice(at, at + 20).filter(x => (x.ch !== undefined ? x.ch === ' ' : x.ink === '.'));
    if (at >= 0 && blanks.length >= 5) return [r, at];
  }
  return null;
}
// The first row with ten red cells in a row: the closing title bar.
function titleRowOf(screen) {
  for (let r = 0; r < screen.cells.length; r++)
    if (/r{10}/.test(screen.cells[r].map(x => (x.ch !== undefined ? x.bg : x.top)).join(''))) return r;
  return null;
}
// The reference's cell that stands for the shown screen's cell (r, c) (0-based), after the
// shift that aligns the two (the banner, the title bar); blank where the reference has none.
function shifted(screen, blank, dr, dc, box) {
  return (r, c) => {
    const rr = r + dr, cc = c + dc;
    if (box && (rr < box[0] - 1 || rr > box[0] + 1 || cc < box[1] || cc > box[1] + 32)) return blank;
    return (screen.cells[rr] && screen.cells[rr][cc]) || blank;
  };
}

// What differs between the shown cell and what the reference says of it; '' when nothing.
// A colour that is a terminal's own background counts as 'own' where the program left it.
function againstShot(seen, shot, buffer, seenOwn, shotOwn) {
  const kind = kindOf(buffer.ch);
  const colour = (x, own, k) => (buffer.own && (k === 'top' || k === 'bottom') && x[k] === own ? 'own' : x[k]);
  const same = k => colour(seen, seenOwn, k) === colour(shot, shotOwn, k);
  const fields = kind === 'upper' ? ['bottom', 'ink'] : kind === 'lower' ? ['top', 'ink']
    : kind === 'full' || kind === 'tiny' ? ['top', 'bottom'] : kind === 'hline' || kind === 'vline'
      ? ['top', 'bottom', 'ink', 'stroke'] : ['top', 'bottom', 'ink'];
  return fields.every(same) ? '' : `xterm ${look(shot)}, here ${look(seen)}`;
}
function againstBuffer(seen, buffer, seenOwn) {
  const kind = kindOf(buffer.ch);
  const bg = buffer.own ? seenOwn : buffer.bg;
  const want = {};
  if (kind === 'upper') Object.assign(want, { bottom: bg, ink: '#' });
  else if (kind === 'lower') Object.assign(want, { top: bg, ink: '#' });
  else if (kind === 'full') Object.assign(want, { top: buffer.fg, bottom: buffer.fg });
  else {
    Object.assign(want, { top: bg, bottom: bg });
    if (kind === 'blank') want.ink = '.';
    else if (kind !== 'tiny' && buffer.fg !== buffer.bg) want.ink = '#';
  }
  const strokeOk = kind === 'hline' ? /[-+]/.test(seen.stroke) : kind === 'vline' ? /[|+]/.test(seen.stroke) : true;
  const ok = Object.keys(want).every(k => seen[k] === want[k]) && strokeOk;
  return ok ? '' : `xterm.js ${JSON.stringify(buffer.ch)} ${buffer.fg}/${buffer.bg}, here ${look(seen)}`;
}
const look = x => `${x.top}/${x.bottom} ink ${x.ink} stroke ${x.stroke}`;

// Compares one screen: returns [differing cells, a line about each of the first ones].
function compare(name, seen, shot, buffer) {
  let dr = 0, dc = 0, banner = false, bdr = 0, bdc = 0, top = 0, bottom = Infinity;
  const note = [];
  if (name === 'saver') {
    const at = bannerOf(seen), atShot = shot && bannerOf(shot), atBuffer = bannerOf(buffer);
    if (!at) return [1, ['no banner seen']];
    if ((shot && !atShot) || !atBuffer) return [1, ["no banner in the reference"]];
    if (shot) { dr = atShot[0] - at[0]; dc = atShot[1] - at[1]; }
    bdr = atBuffer[0] - at[0]; bdc = atBuffer[1] - at[1];
    banner = at; // where the banner is seen: row, first column
  } else if (name === 'closing') {
    const t = titleRowOf(seen), tShot = shot && titleRowOf(shot), tBuffer = titleRowOf(buffer);
    if (t === null) return [1, ['no title bar seen']];
    if ((shot && tShot === null) || tBuffer === null) return [1, ['no title bar in the reference']];
    if (shot) dr = tShot - t;
    bdr = tBuffer - t;
    top = t;
    bottom = t + 12; // the title bar, a blank row and the ten rows of the notice
    if (t > 0) note.push(`the title bar on row ${t + 1}`);
  }
  const ref = shot && shifted(shot, blankShot, dr, dc, banner && bannerOf(shot));
  const refBuffer = shifted(buffer, blankBuffer, bdr, bdc, banner && bannerOf(buffer));
  const cursor = buffer.cursor ? [buffer.cursor[0] - 1 - bdr, buffer.cursor[1] - 1 - bdc] : null;
  const rows = Math.min(seen.cells.length, shot ? shot.cells.length - dr : Infinity, buffer.cells.length - bdr,
    bottom);
  let count = 0;
  for (let r = top; r < rows; r++)
    for (let c = 0; c < 80; c++) {
      if (cursor && r === cursor[0] && c === cursor[1]) continue;
      // The saver's clock is read at another moment in each terminal: its ten cells (the
      // hour's blank or tens digit among them) are judged by their colours, not their ink.
      const inClock = banner && r === banner[0] && c >= banner[1] + 21 && c < banner[1] + 31;
      const buffered = inClock ? { ...refBuffer(r, c), ch: '.' } : refBuffer(r, c);
      const why = shot ? againstShot(seen.cells[r][c], ref(r, c), buffered, seen.ownBg, shot.ownBg)
        : againstBuffer(seen.cells[r][c], buffered, seen.ownBg);
      if (why) {
        count++;
        if (note.length < 12) note.push(`row ${r + 1} column ${c + 1}: ${why}`);
      }
    }
  return [count, note];
}
function main() {
  // --without-xtermjs: xterm.js, the reference of what each cell must show, did not run (its
  // node packages could not be installed): the screens cannot be judged, and are not.
  const args = process.argv.slice(2);
  const withoutBuffer = args[0] === '--without-xtermjs';
  const [out, ...names] = withoutBuffer ? args.slice(1) : args;
  const file = (name, loc, screen, ext) => path.join(out, `${name}.screens`, `${loc}-${screen}.${ext}`);
  const exists = f => fs.existsSync(f);
  for (const name of names) {
    const log = [];
    // xterm.js's screens are its buffer: its row says how xterm's screenshots agree with it.
    const shotName = name === 'xtermjs' ? 'xterm' : name;
    const dir = path.join(out, `${shotName}.screens`);
    const kept = exists(dir) ? fs.readdirSync(dir) : [];
    const locales = ['utf8', 'c'].filter(loc => kept.some(f => f.startsWith(loc + '-')));
    const against = shotName === 'xterm' ? "xterm.js's buffer" : "xterm's screen";
    for (const [screen, check] of SCREENS) {
      const problems = [], agreed = [];
      for (const loc of locales) {
        const seenFile = file(shotName, loc, screen, 'grid'), bufferFile = file('xtermjs', loc, screen, 'json');
        const shotFile = file('xterm', loc, screen, 'grid');
        if (!exists(seenFile)) { problems.push(`${loc}: not reached`); continue; }
        if (!exists(bufferFile) || (shotName !== 'xterm' && !exists(shotFile))) {
          problems.push(`${loc}: ${against} is missing`);
          continue;
        }
        const [count, notes] = compare(screen, readGrid(seenFile),
          shotName === 'xterm' ? null : readGrid(shotFile), readBuffer(bufferFile));
        const where = path.relative(out, file(shotName, loc, screen, 'png'));
        const aside = notes.filter(n => !n.startsWith('row '));
        const asideText = aside.length ? ` (${aside.join('; ')})` : '';
        if (count) {
          const first = notes.find(n => n.startsWith('row ')) || notes[0];
          problems.push(`${loc}: ${count} cells differ from ${against}${asideText}; first: ${first} (${where})`);
          log.push(`--- cells-${check} (${loc}) against ${against}: ${count} cells (${where})`,
            ...notes.map(n => '  ' + n));
        } else {
          agreed.push(`${loc}: as ${against}${asideText}`);
        }
      }
      if (!locales.length) problems.push('no screen was kept');
      if (withoutBuffer) {
        fs.appendFileSync(path.join(out, `${name}.results`), `cells-${check} n-a xterm.js did not run\n`);
        continue;
      }
      const status = problems.length ? 'fail' : 'pass';
      fs.appendFileSync(path.join(out, `${name}.results`),
        `cells-${check} ${status} ${(problems.length ? problems : agreed).join('; ')}\n`);
      if (problems.length)
        fs.appendFileSync(path.join(out, `${name}.log`), `FAIL cells-${check}: ${problems.join('; ')}\n`);
    }
    if (log.length) fs.appendFileSync(path.join(out, `${name}.log`), log.join('\n') + '\n');
  }
}

main();
