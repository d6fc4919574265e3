// The program in xterm.js (headless) through a pseudo-terminal (node-pty): an emulator
// written by others, with no X at all. The screen is read from xterm.js's buffer (each
// cell's character and colours), the modes from its replies to DECRQM and DECRQSS and from
// its state. xterm.js headless has no keyboard of its own, so a key is sent as the bytes that
// xterm.js's keyboard handler sends for it (KEYS below: its mapping on Linux).
//   node xtermjs.js PROGRAM SOURCE OUT   writes OUT/xtermjs.results and OUT/xtermjs.version
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Terminal } = require('@xterm/headless');
const pty = require('node-pty');

const [program, source, out] = process.argv.slice(2);
const resultsFile = path.join(out, 'xtermjs.results');
const logFile = path.join(out, 'xtermjs.log');
fs.writeFileSync(resultsFile, '');
fs.writeFileSync(path.join(out, 'xtermjs.version'),
  'xterm.js ' + require('@xterm/headless/package.json').version + ' (headless), node-pty ' +
  require('node-pty/package.json').version + '\n');
const log = text => fs.appendFileSync(logFile, text + '\n');
const result = (check, status, detail = '') => {
  fs.appendFileSync(resultsFile, `${check} ${status} ${detail}\n`);
  if (status === 'fail') log(`FAIL ${check}: ${detail}`);
};

// What xterm.js sends for each key (its keyboard handler, not on a Mac); the cursor keys
// follow DECCKM. Ctrl+Enter sends what Enter sends, as the keypad's Enter does.
function keyBytes(term, key) {
  const app = term.modes.applicationCursorKeysMode;
  const table = {
    Up: app ? '\x1bOA' : '\x1b[A', Down: app ? '\x1bOB' : '\x1b[B',
    Left: app ? '\x1bOD' : '\x1b[D', Right: app ? '\x1bOC' : '\x1b[C',
    Home: app ? '\x1bOH' : '\x1b[H', End: app ? '\x1bOF' : '\x1b[F',
    Insert: '\x1b[2~', Delete: '\x1b[3~', Return: '\r', KP_Enter: '\r', Escape: '\x1b',
    Tab: '\t', 'ctrl+Return': '\r', 'alt+Up': '\x1b[1;3A', 'alt+Left': '\x1b[1;3D', 'alt+5': '\x1b5',
    'alt+0': '\x1b0', F1: '\x1bOP', F5: '\x1b[15~', F12: '\x1b[24~', 'ctrl+s': '\x13',
  };
  if (key in table) return table[key];
  if (key.length === 1) return key;
  throw new Error('no bytes for key ' + key);
}

// The pasted text: on the menu its 5 must not save, in a text field it is typed, its line
// end left out.
const PASTE = '5c:\\zorv\nx';
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function waitFor(test, ms) {
  const until = Date.now() + ms;
  for (;;) {
    if (test()) return true;
    if (Date.now() > until) return false;
    await sleep(20);
  }
}

// One terminal for the whole run, as one window would be; each program run is a new
// process on a new pseudo-terminal attached to it.
// Its own default cursor is a blinking underline, so that a forced shape shows.
const term = new Terminal({ cols: 80, rows: 25, allowProposedApi: true, cursorStyle: 'underline', cursorBlink: true });
let child = null, replies = null, output = '', lastOutput = 0;
term.onData(data => {
  if (replies !== null) replies += data;
  else if (child) child.write(data);
});
const write = data => new Promise(resolve => term.write(data, resolve));

const modeNumbers = [1, 66, 12, 25, 1000, 1002, 1003, 1006, 1036, 1049, 2004];
async function modes() {
  replies = '';
  await write(modeNumbers.map(n => `\x1b[?${n}$p`).join('') + '\x1bP$q q\x1b\\' + '\x1b[?u' + '\x1b[?4m');
  await waitFor(() => /\x1bP[01]\$r[^\x1b]*\x1b\\/.test(replies), 1000);
  const found = {};
  for (const m of replies.matchAll(/\x1b\[\?(\d+);(\d+)\$y/g)) found[m[1]] = m[2];
  const kitty = /\x1b\[\?(\d+)u/.exec(replies);
  if (kitty) found['kitty-flags'] = kitty[1];
  replies = null;
  // The cursor as DECSCUSR left it (xterm.js 6.0 answers DECRQSS with its options instead).
  const shown = term._core.coreService.decPrivateModes;
  found['cursor-shape'] = String(shown.cursorStyle ?? term.options.cursorStyle);
  found['cursor-blink'] = String(shown.cursorBlink ?? term.options.cursorBlink);
  found['keypad'] = String(term.modes.applicationKeypadMode);
  found['mouse'] = term.modes.mouseTrackingMode;
  log('modes: ' + JSON.stringify(found));
  return found;
}
function modeChanges(before, after) {
  return Object.keys(before).filter(k => before[k] !== after[k]).map(k => `${k} ${before[k]} -> ${after[k]}`);
}

function scratch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorv-xtermjs-'));
  for (const f of ['ZORV.FMT', 'ZORV.CFG']) fs.copyFileSync(path.join(source, 'examples', f), path.join(dir, f));
  return dir;
}

// A run: the cursor at the terminal's default, metaSendsEscape set (xterm.js ignores it),
// the modes asked, the screen cleared, the program started. end() waits for it and asks the
// modes again.
async function start(args, dir, locale = {}) {
  await write('\x1b[0 q\x1b[?1036h');
  const before = await modes();
  await write('\x1b[H\x1b[2J');
  output = '';
  let exited = null, pending = Promise.resolve();
  child = pty.spawn(program, args, {
    name: 'xterm-256color', cols: 80, rows: 25, cwd: dir,
    env: { ...process.env, TERM: 'xterm-256color', LANG: 'C.UTF-8', LC_ALL: '', ...locale },
  });
  child.onData(data => {
    output += data;
    lastOutput = Date.now();
    pending = pending.then(() => write(data));
  });
  child.onExit(e => { exited = e; });
  return {
    before, dir,
    exited: () => exited,
    key: async (...keys) => { for (const k of keys) { child.write(keyBytes(term, k)); await sleep(30); } },
    paste: text => { // as xterm.js pastes: line ends as CR, bracketed when the program asked
      text = text.replace(/\r?\n/g, '\r');
      child.write(term.modes.bracketedPasteMode ? `\x1b[200~${text}\x1b[201~` : text);
    },
    end: async ms => {
      const ok = await waitFor(() => exited !== null, ms);
      if (!ok) { child.kill('SIGKILL'); await waitFor(() => exited !== null, 2000); }
      await pending;
      await sleep(20);
      await pending;
      child = null;
      return ok ? { exit: exited, after: await modes() } : null;
    },
  };
}

// The screen: cell (col, row), 1-based.
function cell(col, row) {
  const line = term.buffer.active.getLine(term.buffer.active.viewportY + row - 1);
  return line && line.getCell(col - 1);
}
const bgOf = c => (c.isBgDefault() ? 'default' : c.isBgPalette() ? c.getBgColor() : 'rgb');
function cells(row, col, count, what = bgOf) {
  const found = [];
  for (let i = 0; i < count; i++) found.push(what(cell(col + i, row)));
  return found;
}
const all = (list, value) => list.every(v => v === value);
const chars = (row, col, count) => cells(row, col, count, c => c.getChars() || ' ').join('');
const screenText = () => { const t = []; for (let r = 1; r <= 25; r++) t.push(chars(r, 1, 80)); return t.join('\n'); };
const titleRed = () => all(cells(1, 1, 80), 1);
function menuWithBarOn(row) {
  if (!titleRed() || !chars(1, 1, 21).startsWith(' ZORV Configure v1.00')) return false;
  if (chars(7, 26, 29) !== '┌' + '─'.repeat(27) + '┐' || chars(19, 26, 29) !== '└' + '─'.repeat(27) + '┘') return false;
  for (let r = 8; r <= 18; r++) if (chars(r, 26, 1) !== '│' || chars(r, 54, 1) !== '│') return false;
  for (let r = 7; r <= 19; r++) if (r !== row && !all(cells(r, 26, 29), 4)) return false;
  return all(cells(row, 28, 25), 7);
}
const startupPage = () => chars(8, 2, 77).includes('[ START-UP ]') && all(cells(10, 10, 66), 7);

// The screens for run.sh to compare cell by cell with xterm's (lib/compare.js): each cell's
// character, its background and foreground as the letters of cells.js (xterm's palette, as
// the matrix runs it: black on white), whether its background is the terminal's own, and
// where the cursor is when it is shown.
const XTERM_PALETTE = [[0, 0, 0], [205, 0, 0], [0, 205, 0], [205, 205, 0], [0, 0, 238],
  [205, 0, 205], [0, 205, 205], [229, 229, 229], [127, 127, 127], [255, 0, 0], [0, 255, 0],
  [255, 255, 0], [92, 92, 255], [255, 0, 255], [0, 255, 255], [255, 255, 255]];
const { classify } = require('./cells.js');
function colourLetter(c, which) {
  const isDefault = which === 'bg' ? c.isBgDefault() : c.isFgDefault();
  if (isDefault) return which === 'bg' ? 'w' : 'k';
  const palette = which === 'bg' ? c.isBgPalette() : c.isFgPalette();
  let value = which === 'bg' ? c.getBgColor() : c.getFgColor();
  if (which === 'fg' && c.isBold() && palette && value < 8) value += 8; // xterm's bold colours
  const rgb = palette ? (value < 16 ? XTERM_PALETTE[value] : [128, 128, 128])
    : [(value >> 16) & 255, (value >> 8) & 255, value & 255];
  return classify(...rgb);
}
function screenCells() {
  const chars = [], bg = [], fg = [], ownBg = [];
  for (let r = 1; r <= 25; r++) {
    chars.push(chars_of(r));
    bg.push(cells(r, 1, 80, c => colourLetter(c, 'bg')).join(''));
    fg.push(cells(r, 1, 80, c => colourLetter(c, 'fg')).join(''));
    ownBg.push(cells(r, 1, 80, c => (c.isBgDefault() ? '1' : '0')).join(''));
  }
  const buffer = term.buffer.active;
  const cursor = term._core.coreService.isCursorHidden ? null : [buffer.cursorY + 1, buffer.cursorX + 1];
  return { rows: 25, chars, bg, fg, ownBg, cursor };
}
const chars_of = row => cells(row, 1, 80, c => c.getChars() || ' ').join('');
// The program through every screen: the main menu, the four pages (each closed by Escape),
// the screen saver (Ctrl-S; a blank ends it) and the closing screen (Escape on the menu).
// A screen counts as drawn once the program, having answered the key, has sent nothing for
// 200 ms.
async function keepScreens(locale, env) {
  const dir = path.join(out, 'xtermjs.screens');
  fs.mkdirSync(dir, { recursive: true });
  const quiet = () => waitFor(() => Date.now() - lastOutput > 200, 3000);
  const answer = async key => {
    const before = lastOutput;
    await run.key(key);
    await waitFor(() => lastOutput !== before, 3000);
    await quiet();
  };
  const keep = name => fs.writeFileSync(path.join(dir, `${locale}-${name}.json`), JSON.stringify(screenCells()));
  const run = await start([], scratch(), env);
  await waitFor(() => titleRed() || run.exited(), 5000);
  await quiet();
  keep('menu');
  for (const page of ['1', '2', '3', '4']) {
    await answer(page);
    keep('page' + page);
    await answer('Escape');
  }
  await answer('ctrl+s');
  keep('saver');
  await run.key(' ');
  await sleep(300);
  await run.key('Escape');
  if (await run.end(5000)) keep('closing');
}

async function main() {
  await keepScreens('utf8', {});
  await keepScreens('c', { LANG: 'C' });

  // 1. Keys through --keytest.
  let run = await start(['--keytest'], scratch());
  // (not the lines of replies to the program's queries that came after it had stopped waiting
  // for them: CSI ? ... and DCS ..., dropped as they should be)
  const keyLines = () => output.replace(/\r/g, '').split('\n')
    .filter(l => l.includes('->') && !/^bytes 1b (5b 3f|50) /.test(l));
  if (await waitFor(() => output.includes('Escape twice'), 5000)) {
    const keyCheck = async (check, pairs, quirk = '') => { // quirk: shown, not judged
      let ok = true, detail = '';
      for (const [key, expected] of pairs) {
        const before = keyLines().length;
        await run.key(key);
        const got = await waitFor(() => keyLines().length > before, 3000);
        await sleep(60);
        const lines = keyLines().slice(before);
        const keysGot = lines.map(l => l.replace(/.*->  /, '')).join(',');
        detail += `${key}: ${lines.map(l => l.replace(/  ->.*/, '')).join(' ')} -> ${keysGot}; `;
        if (!got || !expected.test(keysGot)) ok = false;
      }
      if (quirk) result(check, 'n-a', detail + `(not judged: xterm.js ${quirk})`);
      else result(check, ok ? 'pass' : 'fail', detail);
    };
    await keyCheck('ins-del', [['Insert', /^extended 82 \(Ins\)$/], ['Delete', /^extended 83 \(Del\)$/]]);
    await keyCheck('kp-enter', [['KP_Enter', /^key 13 \(Enter\)$/]]);
    await keyCheck('ctrl-enter', [['ctrl+Return', /^key 10 \(LF.*\)$/]], 'sends what Enter sends');
    await keyCheck('alt-arrow', [['alt+Up', /^extended 152( \(.*\))?$/], ['alt+Left', /^extended 155( \(.*\))?$/]]);
    await keyCheck('alt-digit', [['alt+5', /^extended 124( \(.*\))?$/], ['alt+0', /^extended 129( \(.*\))?$/]]);
    await keyCheck('f-keys', [['F1', /^extended 59 \(F1\)$/], ['F5', /^extended 63 \(F5\)$/], ['F12', /^extended 134 \(F12\)$/]]);
    await run.key('Escape');
    await sleep(100);
    await run.key('Escape');
  } else {
    log('--- key test output\n' + output);
  }
  let ended = await run.end(5000);
  log('--- key test output\n' + output.replace(/\r/g, ''));
  const restoreEsc = [];
  if (ended) restoreEsc.push(...modeChanges(run.before, ended.after).map(c => 'keys: ' + c));
  else restoreEsc.push('the key test did not end');

  // 2. The screen, a paste on the menu, the end by Escape.
  run = await start([], scratch());
  if (await waitFor(() => menuWithBarOn(9), 5000)) {
    await run.key('Down');
    if (await waitFor(() => menuWithBarOn(11), 3000)) {
      result('screen', 'pass', 'title bar, menu window and frame, bar on item 1, Down moves it');
      await run.key('Up');
      await waitFor(() => menuWithBarOn(9), 3000);
      run.paste(PASTE);
      await run.key('Down');
      if (await waitFor(() => menuWithBarOn(11) || run.exited(), 3000) && !run.exited() &&
          fs.readFileSync(path.join(run.dir, 'ZORV.CFG')).equals(fs.readFileSync(path.join(source, 'examples/ZORV.CFG'))))
        result('paste-menu', 'pass', "'5c:\\zorv' LF 'x' pasted on the menu: nothing happened");
      else
        result('paste-menu', 'fail', "'5c:\\zorv' LF 'x' pasted on the menu: " + (run.exited() ? `the program ended (exit ${run.exited().exitCode})` : 'the menu changed'));
    } else {
      result('screen', 'fail', 'Down did not move the bar');
    }
    if (!run.exited()) await run.key('Escape');
  } else {
    result('screen', 'fail', 'the main menu was not seen');
    log('--- screen\n' + screenText());
  }
  ended = await run.end(5000);
  if (ended) {
    const row1 = cells(1, 1, 80);
    result('title', titleRed() ? 'pass' : 'fail', titleRed() ? '80 cells of red' : 'row 1 backgrounds: ' + row1.join(','));
    const notice = [];
    for (let r = 2; r <= 12; r++) notice.push(...cells(r, 1, 80));
    const explicit = notice.filter(b => b !== 'default');
    result('notice', explicit.length === 0 ? 'pass' : 'fail',
      explicit.length === 0 ? "rows 2-12 in the terminal's own colours" :
        `${explicit.length} cells of rows 2-12 with a background of their own (${[...new Set(explicit)].join(',')})`);
    restoreEsc.push(...modeChanges(run.before, ended.after).map(c => 'esc: ' + c));
    result('restore-esc', restoreEsc.length ? 'fail' : 'pass', restoreEsc.join('; ') || JSON.stringify(run.before));
  } else {
    for (const c of ['title', 'notice', 'restore-esc']) result(c, 'fail', 'the program did not end on Escape');
  }

  // 3. An edit and a save with 5.
  run = await start([], scratch());
  let editFault = '';
  if (await waitFor(() => menuWithBarOn(9), 5000)) {
    await run.key('1');
    if (await waitFor(startupPage, 3000)) {
      // TEMP holds C:\TEMP: two Deletes take "C:", Insert switches insert on, "ab:" goes in
      // front, End and 9 append, keypad Enter stores the field, Escape closes the page.
      await run.key('Home', 'Delete', 'Delete', 'Insert', 'a', 'b', ':', 'End', '9', 'KP_Enter');
      // A paste into START PATH: typed under the field's rules, its line end left out.
      run.paste(PASTE);
      await waitFor(() => chars(12, 16, 9) === '5C:\\ZORVX', 3000);
      await run.key('Return', 'Escape');
      if (await waitFor(() => menuWithBarOn(9) && !startupPage(), 3000) && !run.exited()) await run.key('5');
      else editFault = 'the page did not close back to the menu';
    } else editFault = '1 did not open the Start-up page';
  } else editFault = 'the main menu was not seen';
  if (editFault) { log('--- screen\n' + screenText()); if (!run.exited()) await run.key('Escape', 'Escape'); }
  ended = await run.end(5000);
  if (!editFault) {
    const expected = fs.readFileSync(path.join(source, 'examples/ZORV.CFG'), 'latin1').replace(/^TEMP=.*\r$/m, 'TEMP=AB:\\TEMP9\r');
    const saved = fs.readFileSync(path.join(run.dir, 'ZORV.CFG'), 'latin1');
    const startPath = (/^START_PATH=.*(?=\r$)/m.exec(saved) || ['none'])[0];
    const pasteField = "'5c:\\zorv' LF 'x' pasted into START PATH: " + startPath;
    result('paste-field', startPath === 'START_PATH=5C:\\ZORVX' ? 'pass' : 'fail', pasteField);
    if (saved.replace(/^START_PATH=.*\r$/m, 'START_PATH=\r') === expected) result('edit', 'pass', 'ZORV.CFG byte for byte as expected (TEMP=AB:\\TEMP9)');
    else result('edit', 'fail', `exit ${ended ? ended.exit.exitCode : '?'}; TEMP line: ${(/^TEMP=.*$/m.exec(saved) || ['none'])[0]}`);
  } else {
    result('edit', 'fail', editFault);
    result('paste-field', 'fail', editFault);
  }
  if (ended) {
    const changes = modeChanges(run.before, ended.after);
    result('restore-5', changes.length ? 'fail' : 'pass', changes.join('; '));
  } else result('restore-5', 'fail', 'the program did not end on 5');

  // 4. Ends by signals.
  for (const sig of ['TERM', 'HUP']) {
    run = await start([], scratch());
    const seen = await waitFor(() => menuWithBarOn(9), 5000);
    child.kill('SIG' + sig);
    ended = await run.end(5000);
    const check = 'restore-' + sig.toLowerCase();
    if (!seen) result(check, 'fail', 'the main menu was not seen');
    else if (!ended) result(check, 'fail', `the program did not end on SIG${sig}`);
    else {
      const changes = modeChanges(run.before, ended.after);
      result(check, changes.length ? 'fail' : 'pass', changes.join('; '));
    }
  }
}

main().then(() => process.exit(0), e => { log('error: ' + e.stack); result('screen', 'fail', 'the check stopped: ' + e.message); process.exit(1); });
