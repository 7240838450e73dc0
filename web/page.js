// The page of `kestrane serve`: an 80 x 25 terminal joined by a WebSocket to
// the program the server runs for this page.
'use strict';

(async function () {
  const Rows = 25;
  const Columns = 80;
  const status = document.getElementById('status');
  const rowsText = document.getElementById('rows');

  // The program's sixteen colours, and the entries of the 256-colour table
  // it draws them with.
  const palette = await (await fetch('/palette.json')).json();
  const extended = [];
  const level = [0, 95, 135, 175, 215, 255];
  const hex = (r, g, b) => '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
  for (let i = 16; i < 256; i++) {
    if (i >= 232) {
      const v = 8 + 10 * (i - 232);
      extended.push(hex(v, v, v));
    } else {
      const n = i - 16;
      extended.push(hex(level[Math.floor(n / 36)], level[Math.floor(n / 6) % 6], level[n % 6]));
    }
  }
  for (const [index, colour] of palette.indexed) extended[index - 16] = colour;
  const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
  const theme = { background: palette.ansi[0], foreground: palette.ansi[7], extendedAnsi: extended };
  names.forEach((name, i) => {
    theme[name] = palette.ansi[i];
    theme['bright' + name[0].toUpperCase() + name.slice(1)] = palette.ansi[i + 8];
  });

  await document.fonts.load('16px KestraneMono');
  const term = new Terminal({
    cols: Columns,
    rows: Rows,
    fontFamily: 'KestraneMono, monospace',
    fontSize: 16,
    scrollback: 0,
    theme: theme,
    cursorBlink: true,
    allowTransparency: false,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  const box = document.getElementById('terminal');
  term.open(box);

  // The grid stays 80 x 25: the font grows or shrinks to fill the window.
  function scale() {
    let size = term.options.fontSize;
    for (let step = 0; step < 40; step++) {
      const d = fit.proposeDimensions();
      if (!d) return;
      const fits = d.cols >= Columns && d.rows >= Rows;
      const roomy = d.cols >= Columns * 1.1 && d.rows >= Rows * 1.1;
      if (fits && !roomy) break;
      const next = fits ? size + 1 : size - 1;
      if (next < 6 || next > 48) break;
      size = next;
      term.options.fontSize = size;
    }
    if (term.cols !== Columns || term.rows !== Rows) term.resize(Columns, Rows);
  }
  scale();
  window.addEventListener('resize', scale);

  // The 25 rows as text, after each change.
  let rowsPending = false;
  let frames = 0;
  function showRows() {
    rowsPending = false;
    const buffer = term.buffer.active;
    const lines = [];
    for (let y = 0; y < Rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      lines.push(line ? line.translateToString(false).padEnd(Columns) : ' '.repeat(Columns));
    }
    const text = lines.join('\n');
    if (text !== rowsText.textContent) {
      rowsText.textContent = text;
      document.body.dataset.frames = String(++frames);
    }
  }
  function rowsChanged() {
    if (rowsPending) return;
    rowsPending = true;
    requestAnimationFrame(showRows);
  }

  // ---- the connection ----
  const encoder = new TextEncoder();
  let socket = null;
  let session = '';
  let ended = false;
  let leaving = false;
  let lostSince = 0;

  function send(text) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    const ws = new WebSocket(scheme + location.host + '/socket' + (session ? '?session=' + session : ''));
    ws.binaryType = 'arraybuffer';
    socket = ws;
    ws.onmessage = (event) => {
      if (typeof event.data !== 'string') {
        term.write(new Uint8Array(event.data), rowsChanged);
        return;
      }
      const message = JSON.parse(event.data);
      if (message.session) {
        // A fresh start, or a return: the program paints its whole screen.
        if (session) term.reset();
        session = message.session;
        lostSince = 0;
        status.textContent = '';
        document.body.dataset.session = session;
      } else if (message.ended) {
        ended = true;
        const why = message.ended === 'the program has ended' ? '' : ' (' + message.ended + ')';
        status.textContent = 'The program has ended' + why + '. Reload the page to start it again.';
        document.body.dataset.ended = message.ended;
      } else if (message.error) {
        ended = true;
        status.textContent = message.error;
        document.body.dataset.ended = 'refused';
      }
    };
    ws.onclose = () => {
      if (socket !== ws || ended || leaving) return;
      // The connection dropped: the program waits a minute for the page.
      if (!lostSince) lostSince = Date.now();
      if (Date.now() - lostSince > 60000) {
        status.textContent = 'The connection was lost. Reload the page to start again.';
        return;
      }
      status.textContent = 'The connection was lost; trying again…';
      setTimeout(connect, 1000);
    };
  }
  connect();
  window.kestrane = { get socket() { return socket; }, term: term };

  // Keys and pastes, as the terminal makes them (a paste comes bracketed
  // when the program asks for that).
  term.onData(send);
  term.focus();
  box.addEventListener('click', () => term.focus());

  // The keys a touch keyboard lacks.
  const sequences = {
    esc: () => '\x1b',
    f1: () => '\x1bOP',
    f2: () => '\x1bOQ',
    up: () => (term.modes.applicationCursorKeysMode ? '\x1bOA' : '\x1b[A'),
    down: () => (term.modes.applicationCursorKeysMode ? '\x1bOB' : '\x1b[B'),
    right: () => (term.modes.applicationCursorKeysMode ? '\x1bOC' : '\x1b[C'),
    left: () => (term.modes.applicationCursorKeysMode ? '\x1bOD' : '\x1b[D'),
    pgup: () => '\x1b[5~',
    pgdn: () => '\x1b[6~',
  };
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('click', (event) => {
      event.preventDefault();
      send(sequences[button.dataset.key]());
      term.focus();
    });
  }

  // Closing the page ends its program, as hanging up a terminal does.
  window.addEventListener('pagehide', () => {
    leaving = true;
    if (socket && socket.readyState === WebSocket.OPEN) socket.send('bye');
  });
})();
