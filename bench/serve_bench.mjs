// kestrane serve side by side with a terminal, in one run: the time from a
// key to the changed frame in the page against the same key in tmux, the
// bytes over the socket for one drill card cycle against the bytes the
// terminal gets, and the server's memory per open page.
//   node bench/serve_bench.mjs BUILD_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
process.env.KESTRANE_SOURCE_DIR = source;
process.env.KESTRANE_BINARY = path.resolve(process.argv[2] || 'build-release', 'kestrane');
const kit = await import(path.join(source, 'tests', 'web', 'kit.mjs'));
const Cycles = 40;

function samplesDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrane-bench-'));
  fs.copyFileSync(path.join(source, 'samples', 'WORD.PAK'), path.join(dir, 'WORD.PAK'));
  return dir;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rss = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);

// ---- tmux: the same program, the same keys ----
const tmuxDir = samplesDir();
const server = ['-L', 'kestrane-bench-' + process.pid, '-f', '/dev/null'];
const tmux = (...args) => execFileSync('tmux', [...server, ...args], { encoding: 'latin1' });
const bytesFile = path.join(tmuxDir, 'bytes');
tmux('new-session', '-d', '-x', '80', '-y', '25', '-c', tmuxDir,
  `env TERM=xterm-256color KESTRANE_SOUND=off ${process.env.KESTRANE_BINARY}`);
tmux('set', '-g', 'escape-time', '0');
const capture = () => tmux('capture-pane', '-p');
const waitPane = (text) => { while (!capture().includes(text)); };
waitPane('Press Any Key');
tmux('send-keys', 'Space'); waitPane('M A I N');
tmux('send-keys', '1'); waitPane('WORD.PAK):');
tmux('send-keys', '-l', 'word.pak'); tmux('send-keys', 'Enter'); waitPane('REFERENCE to VERSE');
tmux('send-keys', '1'); waitPane('CHECK YOUR ANSWER');
const tmuxTimes = [];
tmux('pipe-pane', '-o', `cat >> ${bytesFile}`);
let tmuxCycleBytes = 0;
for (let i = 0; i < Cycles; i++) {
  for (const [key, text] of [['Space', 'INSTANT review'], ['3', 'CHECK YOUR ANSWER']]) {
    const before = capture();
    const start = process.hrtime.bigint();
    tmux('send-keys', key);
    for (;;) {
      const now = capture();
      if (now !== before && now.includes(text)) break;
    }
    tmuxTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
}
tmuxCycleBytes = fs.statSync(bytesFile).size / Cycles;
tmux('kill-server');
kit.removeDir(tmuxDir);

// ---- the page ----
const browser = await kit.launch();
const dir = samplesDir();
const srv = await kit.startServer(dir, ['--max-sessions', '32']);
const context = await kit.newContext(browser);
const page = await context.newPage();
await page.goto(srv.url);
await kit.awaitText(page, 'Press Any Key');
await page.keyboard.press('Space'); await kit.awaitText(page, 'M A I N');
await page.keyboard.press('1'); await kit.awaitText(page, 'WORD.PAK):');
await page.keyboard.type('word.pak'); await page.keyboard.press('Enter');
await kit.awaitText(page, 'REFERENCE to VERSE');
await page.keyboard.press('1'); await kit.awaitText(page, 'CHECK YOUR ANSWER');
// Counts what the socket carries: each message's bytes and its frame's
// header (2 bytes, 4 from 126 bytes on, 10 from 64 KiB).
await page.evaluate(() => {
  window.bench = { bytes: 0 };
  window.kestrane.socket.addEventListener('message', (e) => {
    const n = typeof e.data === 'string' ? e.data.length : e.data.byteLength;
    window.bench.bytes += n + (n < 126 ? 2 : n < 65536 ? 4 : 10);
  });
});
const pageTimes = [];
let socketCycleBytes = 0;
for (let i = 0; i < Cycles; i++) {
  for (const [key, text] of [[' ', 'INSTANT review'], ['3', 'CHECK YOUR ANSWER']]) {
    // From the key typed into the terminal to the frame drawn with the change.
    pageTimes.push(await page.evaluate(([k, t]) => new Promise((resolve) => {
      const term = window.kestrane.term;
      const start = performance.now();
      const seen = term.onRender(() => {
        const b = term.buffer.active;
        let text = '';
        for (let y = 0; y < 25; y++) text += b.getLine(y).translateToString();
        if (text.includes(t)) { seen.dispose(); resolve(performance.now() - start); }
      });
      term.input(k, true);
    }), [key, text]));
  }
}
socketCycleBytes = (await page.evaluate(() => window.bench.bytes)) / Cycles;

// ---- memory: the server with 1 page and with 17, and each page's program ----
const serverBefore = rss(srv.proc.pid);
const more = [];
for (let i = 0; i < 16; i++) {
  const p = await context.newPage();
  await p.goto(srv.url);
  await kit.awaitText(p, 'Press Any Key');
  more.push(p);
}
await new Promise((r) => setTimeout(r, 500));
const serverAfter = rss(srv.proc.pid);
const children = execFileSync('pgrep', ['-P', String(srv.proc.pid)], { encoding: 'utf8' })
  .trim().split('\n').map(Number);
const childRss = median(children.map(rss));
await context.close();
await browser.close();
await srv.stop();
kit.removeDir(dir);

const row = (what, a, b, unit, target) =>
  console.log(`${what.padEnd(44)} ${a.toFixed(2).padStart(9)} ${b.toFixed(2).padStart(9)} ${unit.padEnd(6)} ${(a / b).toFixed(2).padStart(6)}x  (target ${target})`);
console.log('kestrane serve                                    page      tmux');
row('key to changed frame, median of ' + pageTimes.length, median(pageTimes), median(tmuxTimes), 'ms', '<= 2x');
row('bytes per drill card cycle, mean of ' + Cycles, socketCycleBytes, tmuxCycleBytes, 'bytes', '<= 1.2x');
console.log(`server memory per open page: ${((serverAfter - serverBefore) / 16).toFixed(0)} KiB ` +
  `(server ${serverAfter} KiB with 17 pages, ${serverBefore} KiB with 1); each page's program ${childRss} KiB`);
