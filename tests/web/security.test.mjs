// What the server refuses, each time while still serving the others: no
// token, a wrong one, another site's socket, oversized requests and frames,
// a client sending a byte a second, 100 connections at once, `..`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import net from 'node:net';
import path from 'node:path';
import tls from 'node:tls';
import { after, before, describe, test } from 'node:test';

import { dataDir, removeDir, startServer } from './kit.mjs';

let dir;
let server;
before(async () => {
  dir = await dataDir();
  server = await startServer(dir);
});
after(async () => {
  const end = await server.stop();
  removeDir(dir);
  assert.deepEqual(end, { code: 0, signal: null }, server.stderr());
});

// Sends `bytes` raw and returns all the server answers until it closes (or
// `wait` ms pass).
function raw(bytes, wait = 5000, port = server.port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let got = Buffer.alloc(0);
    const timer = setTimeout(() => { socket.destroy(); resolve({ text: got.toString('latin1'), closed: false }); }, wait);
    socket.on('data', (d) => { got = Buffer.concat([got, d]); });
    socket.on('close', () => { clearTimeout(timer); resolve({ text: got.toString('latin1'), closed: true }); });
    socket.on('error', () => {});
    socket.write(bytes);
  });
}

const get = (target, headers = {}) =>
  raw(`GET ${target} HTTP/1.1\r\nHost: ${server.host}\r\nConnection: close\r\n` +
    Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('') + '\r\n');
const status = (answer) => Number(answer.text.split(' ')[1]);

async function stillServing() {
  const answer = await get('/', { Cookie: server.cookie });
  assert.equal(status(answer), 200, 'the server stopped serving:\n' + answer.text);
}

function upgrade(origin) {
  const key = crypto.randomBytes(16).toString('base64');
  return `GET /socket HTTP/1.1\r\nHost: ${server.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
    `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\nCookie: ${server.cookie}\r\n` +
    (origin ? `Origin: ${origin}\r\n` : '') + '\r\n';
}

describe('the server', { timeout: 60000 }, () => {
  test('refuses a missing or wrong token with 403 alone', async () => {
    const wrong = server.token.replace(/./g, (c) => (c === '0' ? '1' : '0'));
    for (const [target, headers] of [
      ['/', {}], ['/?token=' + wrong, {}], ['/?token=', {}], ['/xterm.js', {}],
      ['/', { Cookie: 'kestrane_' + server.port + '=' + wrong }],
      ['/', { Cookie: 'kestrane_' + server.port + '=' + server.token.slice(0, 31) }],
      ['/socket', {}],
    ]) {
      const answer = await get(target, headers);
      assert.equal(status(answer), 403, target + ' ' + JSON.stringify(headers));
      assert.match(answer.text, /\r\n\r\nForbidden\n$/);
    }
    await stillServing();
  });

  test('moves the token into a strict cookie, and sends the page uncached and locked down', async () => {
    const first = await get('/?token=' + server.token);
    assert.equal(status(first), 303);
    assert.match(first.text, /\r\nLocation: \/\r\n/);
    assert.match(first.text, new RegExp(`\\r\\nSet-Cookie: ${server.cookie}; Path=/; HttpOnly; SameSite=Strict\\r\\n`));
    const page = await get('/', { Cookie: server.cookie });
    assert.equal(status(page), 200);
    assert.match(page.text, /\r\nContent-Security-Policy: default-src 'self';/);
    assert.match(page.text, /\r\nX-Content-Type-Options: nosniff\r\n/);
    assert.match(page.text, /\r\nCache-Control: no-store\r\n/);
    assert.match(page.text, /<title>KESTRANE<\/title>/);
  });

  test('follows no path outside its own assets', async () => {
    for (const target of ['/../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/..', '/web/../index.html',
      '//etc/passwd', '/index.html/..', '/.%2e/kestrane']) {
      const answer = await get(target, { Cookie: server.cookie });
      assert.equal(status(answer), 404, target + ':\n' + answer.text);
      assert.doesNotMatch(answer.text, /root:/);
      assert.equal(status(await get(target)), 403, target + ' without the token');
    }
    await stillServing();
  });

  test("opens no socket for another site's page", async () => {
    for (const origin of [null, 'http://evil.example', 'http://127.0.0.1', `https://${server.host}`, 'null']) {
      const answer = await raw(upgrade(origin), 2000);
      assert.equal(status(answer), 403, String(origin));
    }
    const mine = await raw(upgrade(`http://${server.host}`), 1000);
    assert.equal(status(mine), 101, mine.text);
    await stillServing();
  });

  test('refuses an oversized header and an oversized frame', async () => {
    const big = await raw(`GET / HTTP/1.1\r\nHost: ${server.host}\r\nX-Big: ${'a'.repeat(20000)}\r\n\r\n`);
    assert.equal(status(big), 431);
    assert.ok(big.closed);
    // A socket, then a binary frame that says it is a megabyte long.
    const answer = await new Promise((resolve) => {
      const socket = net.connect(server.port, '127.0.0.1');
      let got = Buffer.alloc(0);
      socket.on('data', (d) => {
        got = Buffer.concat([got, d]);
        if (got.includes('\r\n\r\n') && !socket.sent) {
          socket.sent = true;
          const header = Buffer.from([0x82, 0xff, 0, 0, 0, 0, 0, 0x10, 0, 0, 1, 2, 3, 4]);
          socket.write(Buffer.concat([header, Buffer.alloc(65536)]));
        }
      });
      socket.on('close', () => resolve({ got, closed: true }));
      socket.on('error', () => {});
      setTimeout(() => { socket.destroy(); resolve({ got, closed: false }); }, 10000);
      socket.write(upgrade(`http://${server.host}`));
    });
    assert.ok(answer.closed, 'the connection stayed open');
    // A close frame with status 1009, "message too big", before the end.
    assert.ok(answer.got.includes(Buffer.from([0x88, 0x02, 0x03, 0xf1])), answer.got.toString('hex').slice(-40));
    await stillServing();
  });

  test('drops a client that sends a byte a second, serving others meanwhile', async () => {
    const request = `GET / HTTP/1.1\r\nHost: ${server.host}\r\nCookie: ${server.cookie}\r\n\r\n`;
    const started = Date.now();
    const slow = new Promise((resolve) => {
      const socket = net.connect(server.port, '127.0.0.1');
      let i = 0;
      const tick = setInterval(() => { if (i < request.length) socket.write(request[i++]); }, 1000);
      socket.on('data', () => {});
      socket.on('close', () => { clearInterval(tick); resolve(Date.now() - started); });
      socket.on('error', () => {});
    });
    await stillServing();
    await new Promise((r) => setTimeout(r, 1500));
    await stillServing();
    const took = await slow;
    assert.ok(took < 15000, `held for ${took} ms`);
    await stillServing();
  });

  test('a socket that never reads holds up no other page', async () => {
    // One page's socket types away and reads nothing of what comes back.
    const stalled = net.connect(server.port, '127.0.0.1');
    stalled.on('error', () => {});
    stalled.write(upgrade(`http://${server.host}`));
    stalled.pause();
    const frame = (text) => {
      const mask = crypto.randomBytes(4);
      const body = Buffer.from(text).map((b, i) => b ^ mask[i % 4]);
      return Buffer.concat([Buffer.from([0x82, 0x80 | body.length]), mask, body]);
    };
    await new Promise((r) => setTimeout(r, 300));
    for (let i = 0; i < 400; i++) stalled.write(frame(i % 2 ? ' ' : '\x1b[6~'));
    // Another page meanwhile gets its program's title at once.
    const started = Date.now();
    const title = await new Promise((resolve) => {
      const socket = net.connect(server.port, '127.0.0.1');
      let got = '';
      socket.on('data', (d) => {
        got += d.toString('latin1');
        if (got.includes('Continue')) { socket.destroy(); resolve(true); }
      });
      socket.on('error', () => resolve(false));
      setTimeout(() => { socket.destroy(); resolve(false); }, 10000);
      socket.write(upgrade(`http://${server.host}`));
    });
    assert.ok(title, 'no title for the other page');
    assert.ok(Date.now() - started < 5000, `the other page waited ${Date.now() - started} ms`);
    stalled.destroy();
    await stillServing();
  });

  test('answers 100 connections at once and then the next', async () => {
    const answers = await Promise.all(Array.from({ length: 100 }, () => get('/', { Cookie: server.cookie })));
    for (const a of answers) assert.ok(status(a) === 200 || a.text === '', a.text.slice(0, 80));
    assert.ok(answers.filter((a) => status(a) === 200).length >= 90);
    await stillServing();
  });
});

describe('the server with --cert and --key', { timeout: 60000 }, () => {
  test('serves HTTPS alone, its cookie Secure, its socket for its own https Origin', async () => {
    const tlsDir = await dataDir(false);
    const cert = path.join(tlsDir, 'cert.pem');
    const key = path.join(tlsDir, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj',
      '/CN=127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
    const secure = await startServer(tlsDir, ['--cert', cert, '--key', key]);
    try {
      assert.match(secure.url, /^https:/);
      const ask = (text) => new Promise((resolve) => {
        const socket = tls.connect({ port: secure.port, host: '127.0.0.1', rejectUnauthorized: false });
        let got = '';
        socket.on('secureConnect', () => socket.write(text));
        socket.on('data', (d) => {
          got += d.toString('latin1');
          if (got.includes('\r\n\r\n') && /^HTTP\/1.1 101/.test(got)) socket.destroy();
        });
        socket.on('close', () => resolve(got));
        socket.on('error', () => resolve(got));
        setTimeout(() => socket.destroy(), 5000);
      });
      const first = await ask(`GET /?token=${secure.token} HTTP/1.1\r\nHost: ${secure.host}\r\nConnection: close\r\n\r\n`);
      assert.match(first, new RegExp(`Set-Cookie: ${secure.cookie}; Path=/; HttpOnly; SameSite=Strict; Secure\r\n`));
      const key16 = crypto.randomBytes(16).toString('base64');
      const upgradeWith = (origin) => `GET /socket HTTP/1.1\r\nHost: ${secure.host}\r\nUpgrade: websocket\r\n` +
        `Connection: Upgrade\r\nSec-WebSocket-Key: ${key16}\r\nSec-WebSocket-Version: 13\r\n` +
        `Cookie: ${secure.cookie}\r\nOrigin: ${origin}\r\n\r\n`;
      assert.match(await ask(upgradeWith(`https://${secure.host}`)), /^HTTP\/1.1 101/);
      assert.match(await ask(upgradeWith(`http://${secure.host}`)), /^HTTP\/1.1 403/);
      // Plain HTTP to it gets no page.
      const plain = await raw(`GET / HTTP/1.1\r\nHost: x\r\nCookie: ${secure.cookie}\r\n\r\n`, 2000, secure.port);
      assert.doesNotMatch(plain.text, /KESTRANE/);
    } finally {
      const end = await secure.stop();
      removeDir(tlsDir);
      assert.deepEqual(end, { code: 0, signal: null }, secure.stderr());
    }
  });
});
