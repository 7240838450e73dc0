// What the page's tests share: the server started on a port of its own, a
// headless chromium that reaches nothing but 127.0.0.1, and the page's rows.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const source = process.env.KESTRANE_SOURCE_DIR;
export const binary = process.env.KESTRANE_BINARY;
const fixture = process.env.KESTRANE_WEB_FIXTURE;

// A fresh data directory, with WORD.PAK and its score lines when asked.
export function dataDir(withFixture = true) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrane-web-'));
  if (withFixture) {
    const made = spawn(fixture, [dir], { stdio: 'inherit' });
    return new Promise((resolve, reject) =>
      made.on('exit', (code) => (code === 0 ? resolve(dir) : reject(new Error('fixture: ' + code)))));
  }
  return Promise.resolve(dir);
}

export function removeDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
}

// `kestrane serve` on 127.0.0.1 and a free port, with `args` after it.
export async function startServer(dir, args = []) {
  const proc = spawn(binary, ['serve', '--listen', '127.0.0.1:0', '--dir', dir, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let err = '';
  proc.stderr.on('data', (d) => (err += d));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('no address from the server: ' + out + err)), 10000);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (https?:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on('exit', (code) => reject(new Error('the server ended (' + code + '): ' + err)));
  });
  const u = new URL(url);
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    url,
    host: u.host,
    port: Number(u.port),
    token: u.searchParams.get('token'),
    cookie: 'kestrane_' + u.port + '=' + u.searchParams.get('token'),
    proc,
    stderr: () => err,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      return exited;
    },
  };
}

// The browser: KESTRANE_CHROMIUM, or chromium on PATH.
export function chromiumPath() {
  if (process.env.KESTRANE_CHROMIUM) return process.env.KESTRANE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this one
    }
  }
  return null;
}

// Debian's chromium, headless, with its background traffic off and every
// request for another address than 127.0.0.1 aborted.
export async function launch() {
  const require = createRequire(path.join(source, 'web', 'package.json'));
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--disable-background-networking', '--disable-component-update', '--disable-default-apps',
      '--disable-sync', '--no-first-run', '--no-pings', '--disable-domain-reliability',
      '--metrics-recording-only', '--disable-features=Translate,OptimizationHints,MediaRouter',
    ],
  });
  return browser;
}

export async function newContext(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 }, ...options });
  await context.route('**/*', (route) =>
    new URL(route.request().url()).hostname === '127.0.0.1' ? route.continue() : route.abort());
  return context;
}

// The page's 25 rows, as it offers them as text.
export async function rows(page) {
  return page.$eval('#rows', (e) => e.textContent.split('\n'));
}

// Waits until the rows hold `text` and have stopped changing.
export async function awaitText(page, text, timeout = 15000) {
  await page.waitForFunction((t) => document.getElementById('rows').textContent.includes(t), text,
    { timeout, polling: 20 });
  for (;;) {
    const before = await page.evaluate(() => document.body.dataset.frames);
    await page.waitForTimeout(120);
    if (before === (await page.evaluate(() => document.body.dataset.frames))) return;
  }
}

// A golden screen's 25 rows (null for a row that differs between machines).
export function golden(name) {
  const text = fs.readFileSync(path.join(source, 'tests', 'screens', name + '.txt'), 'utf8');
  return text.split('\n').slice(0, 25).map((line) => {
    const body = line.slice(3);
    return body.startsWith('(differs') ? null : body.slice(0, body.lastIndexOf('|'));
  });
}

// A golden screen's colours: for `layer` ('foreground' or 'background'),
// 25 rows of a hex digit per cell.
export function goldenColours(name, layer) {
  const lines = fs.readFileSync(path.join(source, 'tests', 'screens', name + '.txt'), 'utf8').split('\n');
  const at = lines.indexOf(layer);
  return lines.slice(at + 1, at + 26).map((line) => line.slice(3, 83));
}

// The page's colours in the same digits: each cell's colour as the number
// of the program's palette it shows (a background of 8 or more blinks),
// and whether the cell is blank.
export async function colours(page) {
  return page.evaluate(async () => {
    const palette = await (await fetch('/palette.json')).json();
    const ansiToVga = [0, 4, 2, 6, 1, 5, 3, 7];
    const byIndex = new Map(palette.indexed.map(([index], vga) => [index, vga]));
    const vga = (isDefault, colour, otherwise) =>
      isDefault ? otherwise : colour < 16 ? ansiToVga[colour & 7] + (colour & 8) : byIndex.get(colour);
    const digit = (n) => (n === undefined ? '?' : n.toString(16).toUpperCase());
    const b = window.kestrane.term.buffer.active;
    const out = { foreground: [], background: [], blank: [] };
    for (let y = 0; y < 25; y++) {
      const line = b.getLine(y);
      let fg = '';
      let bg = '';
      let blank = '';
      for (let x = 0; x < 80; x++) {
        const cell = line.getCell(x);
        fg += digit(vga(cell.isFgDefault(), cell.getFgColor(), 7));
        bg += digit(vga(cell.isBgDefault(), cell.getBgColor(), 0) + (cell.isBlink() ? 8 : 0));
        blank += cell.getChars().trim() === '' ? ' ' : 'x';
      }
      out.foreground.push(fg);
      out.background.push(bg);
      out.blank.push(blank);
    }
    return out;
  });
}

// The cells whose colours differ from the golden screen's. A blank shows no
// foreground and no blinking, so only its background counts.
export async function compareColours(page, name) {
  const shown = await colours(page);
  const fg = goldenColours(name, 'foreground');
  const bg = goldenColours(name, 'background');
  const diffs = [];
  for (let y = 0; y < 25; y++) {
    for (let x = 0; x < 80; x++) {
      const blank = shown.blank[y][x] === ' ';
      const g = [parseInt(fg[y][x], 16), parseInt(bg[y][x], 16)];
      const p = [parseInt(shown.foreground[y][x], 16), parseInt(shown.background[y][x], 16)];
      const same = blank ? (g[1] & 7) === (p[1] & 7) : g[0] === p[0] && g[1] === p[1];
      if (!same) diffs.push(`row ${y + 1}, column ${x + 1}: golden ${fg[y][x]}/${bg[y][x]}, page ${shown.foreground[y][x]}/${shown.background[y][x]}`);
    }
  }
  return diffs.slice(0, 20);
}

export function compareRows(shown, name) {
  const want = golden(name);
  const diffs = [];
  want.forEach((row, i) => {
    if (row !== null && row !== shown[i]) diffs.push(`row ${i + 1}:\n  golden: ${row}\n  page:   ${shown[i]}`);
  });
  return diffs;
}

export function readLines(dir, name) {
  const file = path.join(dir, name);
  return fs.existsSync(file) ? fs.readFileSync(file, 'latin1').split(/\r?\n/).filter((l) => l) : [];
}

export async function until(check, timeout = 15000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}
