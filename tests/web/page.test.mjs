// The page in Debian's headless chromium: the title, a drill and a study
// session from the keyboard, the screens against the terminal's golden
// screens, a screenshot, a reconnect, a close, and 32 pages at once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  awaitText, compareColours, compareRows, dataDir, launch, newContext, readLines, removeDir, rows, source,
  startServer, until,
} from './kit.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// A server on a fresh fixture directory, a page on it, and their end.
async function open(args = [], { fixture = true } = {}) {
  const dir = await dataDir(fixture);
  const server = await startServer(dir, args);
  const context = await newContext(browser);
  const page = await context.newPage();
  await page.goto(server.url);
  return {
    dir, server, context, page,
    async close() {
      await context.close();
      // It ends cleanly on SIGTERM, its programs hung up.
      const end = await server.stop();
      removeDir(dir);
      assert.deepEqual(end, { code: 0, signal: null }, server.stderr());
    },
  };
}

// Menu, WORD.PAK, reference to verse, and the three cards scored correct;
// with `goldens`, the screens on the way against the terminal's.
async function drill(page, goldens = false) {
  await page.keyboard.press('1');
  await awaitText(page, 'name (i.e., WORD.PAK)');
  if (goldens) assert.deepEqual(compareRows(await rows(page), 'selection'), []);
  if (goldens) assert.deepEqual(await compareColours(page, 'selection'), []);
  await page.keyboard.type('word.pak');
  await page.keyboard.press('Enter');
  await awaitText(page, 'REFERENCE to VERSE');
  if (goldens) assert.deepEqual(compareRows(await rows(page), 'direction'), []);
  if (goldens) assert.deepEqual(await compareColours(page, 'direction'), []);
  await page.keyboard.press('1');
  for (let i = 0; i < 3; i++) {
    await awaitText(page, 'PRESS ANY KEY TO CHECK YOUR ANSWER');
    await page.keyboard.press('Space');
    await awaitText(page, '1 - CORRECT');
    await page.keyboard.press('1');
  }
}

// Compares two PNGs in a blank page of the browser: the share of pixels
// whose colour differs by more than `slack` in any channel.
async function pixelDifference(context, a, b, slack = 48) {
  const page = await context.newPage();
  const share = await page.evaluate(async ([x, y, s]) => {
    const decode = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [p, q] = [await decode(x), await decode(y)];
    if (p.width !== q.width || p.height !== q.height) return 1;
    let differ = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      for (let c = 0; c < 3; c++) {
        if (Math.abs(p.data[i + c] - q.data[i + c]) > s) { differ++; break; }
      }
    }
    return differ / (p.width * p.height);
  }, [a.toString('base64'), b.toString('base64'), slack]);
  await page.close();
  return share;
}

describe('the page', { timeout: 120000 }, () => {
  test('opens on the token, shows the terminal screens, and a drill lands in SCORE.DAT', async () => {
    const s = await open();
    try {
      const { page } = s;
      assert.equal(await page.title(), 'KESTRANE');
      // The token has moved out of the address into a cookie.
      assert.equal(new URL(page.url()).search, '');
      const cookies = await s.context.cookies();
      assert.ok(cookies.some((c) => c.httpOnly && c.sameSite === 'Strict' && c.value === s.server.token));

      await awaitText(page, 'Press Any Key to Continue');
      assert.deepEqual(compareRows(await rows(page), 'title'), []);
      assert.deepEqual(await compareColours(page, 'title'), []);
      // The title as the browser draws it, against the committed picture.
      const shot = await page.locator('#terminal .xterm-screen').screenshot();
      const picture = path.join(source, 'tests', 'web', 'title.png');
      if (process.env.KESTRANE_UPDATE_GOLDEN) fs.writeFileSync(picture, shot);
      const share = await pixelDifference(s.context, shot, fs.readFileSync(picture));
      assert.ok(share < 0.02, `${(share * 100).toFixed(2)}% of the pixels differ from title.png`);

      await page.keyboard.press('Space');
      await awaitText(page, 'M A I N   M E N U');
      assert.deepEqual(compareRows(await rows(page), 'menu'), []);
      assert.deepEqual(await compareColours(page, 'menu'), []);
      await drill(page, true);
      assert.ok(await until(() => readLines(s.dir, 'SCORE.DAT').length === 3), 'no third score line');
      assert.match(readLines(s.dir, 'SCORE.DAT')[2], /^"\d\d-\d\d-\d{4}","\d\d:\d\d:\d\d","WORD","R--V",3,100$/);
    } finally {
      await s.close();
    }
  });

  test('a study session grades a card into REVIEW.DAT, and Esc ends it', async () => {
    const s = await open(['--', 'study']);
    try {
      const { page } = s;
      await awaitText(page, 'ANY KEY SHOWS THE ANSWER');
      await page.keyboard.press('Space');
      await awaitText(page, '1 - KNEW IT');
      await page.keyboard.press('1');
      assert.ok(await until(() => readLines(s.dir, 'REVIEW.DAT').length === 1), 'no review line');
      assert.match(readLines(s.dir, 'REVIEW.DAT')[0], /"WORD.PAK",".*","R--V","good"/);
      await awaitText(page, 'ANY KEY SHOWS THE ANSWER');
      await page.keyboard.press('Escape');
      await awaitText(page, 'S T U D Y   E N D E D');
    } finally {
      await s.close();
    }
  });

  test('a dropped connection comes back to the same program', async () => {
    const s = await open();
    try {
      const { page } = s;
      await awaitText(page, 'Press Any Key to Continue');
      await page.keyboard.press('Space');
      await awaitText(page, 'M A I N   M E N U');
      const session = await page.evaluate(() => document.body.dataset.session);
      await page.evaluate(() => window.kestrane.socket.close());
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('lost'));
      // Back: the same session, its screen painted anew.
      await page.waitForFunction(() => document.getElementById('status').textContent === '', null,
        { timeout: 15000 });
      assert.equal(await page.evaluate(() => document.body.dataset.session), session);
      await awaitText(page, 'M A I N   M E N U');
      assert.deepEqual(compareRows(await rows(page), 'menu'), []);
      await page.keyboard.press('1');
      await awaitText(page, 'name (i.e., WORD.PAK)');
    } finally {
      await s.close();
    }
  });

  test('closing the page ends its program, and what it confirmed stays', async () => {
    const s = await open(['--max-sessions', '1', '--', 'study']);
    try {
      const { page } = s;
      await awaitText(page, 'ANY KEY SHOWS THE ANSWER');
      await page.keyboard.press('Space');
      await awaitText(page, '1 - KNEW IT');
      await page.keyboard.press('2');
      await awaitText(page, 'ANY KEY SHOWS THE ANSWER');
      await page.close({ runBeforeUnload: false });
      // The program is gone at once (not a minute later): a new page may
      // take the only place.
      const other = await s.context.newPage();
      await other.goto(s.server.url);
      await awaitText(other, 'ANY KEY SHOWS THE ANSWER');
      assert.equal(readLines(s.dir, 'REVIEW.DAT').length, 1);
      assert.match(readLines(s.dir, 'REVIEW.DAT')[0], /"again"/);
    } finally {
      await s.close();
    }
  });

  test('a phone: the key bar under the grid, a paste, Backspace, F1 from the bar', async () => {
    const dir = await dataDir();
    const server = await startServer(dir);
    const context = await newContext(browser, { viewport: { width: 412, height: 800 }, isMobile: true, hasTouch: true });
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      await awaitText(page, 'Press Any Key to Continue');
      assert.ok(await page.isVisible('#keys'), 'no key bar on a touch screen');
      await page.tap('#keys [data-key=pgdn]');  // any key leaves the title, PgDn too
      await awaitText(page, 'M A I N   M E N U');
      await page.keyboard.press('1');
      await awaitText(page, 'name (i.e., WORD.PAK)');
      // A paste arrives as a paste, then a mistake typed is rubbed out.
      await page.evaluate(() => window.kestrane.term.paste('word.pa'));
      await page.keyboard.type('x');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('k');
      await page.keyboard.press('Enter');
      await awaitText(page, 'REFERENCE to VERSE');
      await page.keyboard.press('1');
      await awaitText(page, 'OR F1 TO EXIT');
      await page.tap('#keys [data-key=f1]');
      await page.waitForFunction(() => document.body.dataset.ended);
      assert.match(await page.textContent('#status'), /The program has ended/);
    } finally {
      await context.close();
      await server.stop();
      removeDir(dir);
    }
  });

  test('a page past --max-sessions is refused, and an idle page is ended', async () => {
    const s = await open(['--max-sessions', '1', '--idle-timeout', '3']);
    try {
      await awaitText(s.page, 'Press Any Key to Continue');
      const second = await s.context.newPage();
      await second.goto(s.server.url);
      await second.waitForFunction(() => document.body.dataset.ended === 'refused');
      assert.match(await second.textContent('#status'), /as many pages open as it may \(1\)/);
      await s.page.waitForFunction(() => document.body.dataset.ended, null, { timeout: 15000 });
      assert.match(await s.page.textContent('#status'), /idle/);
      // Its place is free again.
      await second.reload();
      await awaitText(second, 'Press Any Key to Continue');
    } finally {
      await s.close();
    }
  });

  test('32 pages drill at once, every score line written', async () => {
    const s = await open(['--max-sessions', '32']);
    try {
      const pages = [s.page];
      for (let i = 1; i < 32; i++) pages.push(await s.context.newPage());
      await Promise.all(pages.slice(1).map((p) => p.goto(s.server.url)));
      await Promise.all(pages.map(async (p) => {
        await awaitText(p, 'Press Any Key to Continue', 60000);
        await p.keyboard.press('Space');
        await awaitText(p, 'M A I N   M E N U', 60000);
        await drill(p);
      }));
      assert.ok(await until(() => readLines(s.dir, 'SCORE.DAT').length === 2 + 32, 30000),
        `${readLines(s.dir, 'SCORE.DAT').length - 2} of 32 score lines`);
      for (const line of readLines(s.dir, 'SCORE.DAT').slice(2)) assert.match(line, /"WORD","R--V",3,100$/);
    } finally {
      await s.close();
    }
  });
});
