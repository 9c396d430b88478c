// The built application as a user and an AI tool meet it: bin/pinwick on a new notes folder under Xvfb
// with openbox, driven with xdotool and the official MCP client through pinwick-mcp.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, readdirSync, readlinkSync, renameSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const appPath = process.env.PINWICK_APP;
const helperPath = process.env.PINWICK_MCP;
const buildDir = process.env.PINWICK_BUILD_DIR;
assert.ok(appPath && helperPath && buildDir, 'PINWICK_APP, PINWICK_MCP and PINWICK_BUILD_DIR must be set');

const root = mkdtempSync(join(tmpdir(), 'pinwick-e2e-app-'));
const home = join(root, 'home');
const runtime = join(root, 'run');
mkdirSync(join(home, '.config'), { recursive: true });
mkdirSync(runtime, { mode: 0o700 });
chmodSync(runtime, 0o700);

const started = []; // every process this file started, ended in `after`
let display;

function baseEnv() {
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_RUNTIME_DIR: runtime,
    DISPLAY: display,
  };
  return env;
}

// Returns as soon as check() gives a value; the time only bounds a wait that fails, long enough for a
// busy machine (CTest's own limit for the file is longer).
async function until(what, check, ms = 120000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function x(tool, args) {
  return execFileSync(tool, args, { env: baseEnv(), encoding: 'utf8' });
}

before(async () => {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1512x982x24'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  started.push(xvfb);
  display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  // Openbox runs its start-up command once it manages the screen.
  const ready = join(root, 'openbox-ready');
  const wm = spawn('openbox', ['--sm-disable', '--startup', `touch ${ready}`], { env: baseEnv(), stdio: 'ignore' });
  started.push(wm);
  let wmEnded = false;
  wm.once('exit', () => (wmEnded = true));
  // A busy machine can take long to start it; an idle one is there at once.
  await until('openbox', () => {
    if (wmEnded) throw new Error('openbox ended before it managed the screen');
    return existsSync(ready);
  }, 240000);
});

// A process that has not ended (a zombie has: nobody may reap it here).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/s.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

after(async () => {
  for (const child of started.reverse()) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  // Removed only once nothing writes into it any more.
  await until('the started processes to end', () => started.every((child) => !running(child.pid)));
  rmSync(root, { recursive: true, force: true, maxRetries: 10 });
});

function startApp(folder, program = appPath) {
  const child = spawn(program, ['-TesselFolder', folder], { env: baseEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (data) => (log += data));
  started.push(child);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, log: () => log };
}

function socketFor() {
  return readdirSync(runtime).find((name) => name.endsWith('.sock'));
}

// The windows of a process that the window manager manages and shows.
function windowsOf(pid) {
  const list = x('xprop', ['-root', '_NET_CLIENT_LIST']).match(/0x[0-9a-f]+/g) ?? [];
  return list.filter((window) => {
    const props = spawnSync('xprop', ['-id', window, '_NET_WM_PID', 'WM_STATE'], { env: baseEnv(), encoding: 'utf8' }).stdout;
    return props.includes(`_NET_WM_PID(CARDINAL) = ${pid}`) && /window state: Normal/.test(props);
  });
}

async function addCard(folder, title, body, program = helperPath) {
  const client = new Client({ name: 'pinwick-e2e', version: '1.0.0' });
  const transport = new StdioClientTransport({ command: program, args: ['-TesselFolder', folder], env: baseEnv(), stderr: 'inherit' });
  await client.connect(transport);
  try {
    return await client.callTool({ name: 'add_card', arguments: { title, body } });
  } finally {
    await client.close();
  }
}

function cardFiles(folder) {
  return readdirSync(folder).filter((name) => name.endsWith('.md'));
}

function fileOf(folder, title) {
  const name = cardFiles(folder).find((n) => n.startsWith(title));
  return name ? join(folder, name) : undefined;
}

// Clicks the middle of the stack window: the stack's page edits its top card.
function clickIntoStack(window) {
  clickInto(window);
}

function clickInto(window) {
  const geometry = x('xdotool', ['getwindowgeometry', '--shell', window]);
  const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
  x('xdotool', ['mousemove', String(value('X') + value('WIDTH') / 2), String(value('Y') + value('HEIGHT') / 2), 'click', '1']);
}

function typeIntoStack(window, text) {
  clickIntoStack(window);
  x('xdotool', ['key', '--clearmodifiers', 'ctrl+End']);
  x('xdotool', ['type', '--delay', '5', text]);
}

// The text the stack's page shows, copied as a user would copy it.
function pageText(window) {
  clickIntoStack(window);
  x('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'ctrl+c']);
  return spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env: baseEnv(), encoding: 'utf8' }).stdout ?? '';
}

// A file takes the folder's place: every save fails from now on. The alert that says so comes up over
// the stack; a click hands it the keyboard and Return answers it.
async function blockFolder(folder, app, stack) {
  renameSync(folder, `${folder}-aside`);
  writeFileSync(folder, 'not a folder\n');
  const alert = await until('the save alert', () => windowsOf(app.child.pid).find((window) => window !== stack));
  clickInto(alert);
  x('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the alert to go', () => !windowsOf(app.child.pid).includes(alert));
}

test('a desk on a new folder: windows, AI-tool cards, typing saved on SIGTERM, one instance, outside edits', async () => {
  const folder = join(root, 'notes');
  const app = startApp(folder);
  await until('the socket', socketFor);
  const windows = await until('mapped windows', () => (windowsOf(app.child.pid).length ? windowsOf(app.child.pid) : null));
  for (const window of windows) {
    const props = x('xprop', ['-id', window, '_NET_WM_DESKTOP', '_NET_WM_STATE', 'WM_CLASS']);
    assert.match(props, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/, 'on every desktop');
    assert.match(props, /_NET_WM_STATE_SKIP_TASKBAR/, 'off the taskbar');
    assert.match(props, /"Pinwick"/, 'the desktop entry names this window class');
  }

  const added = await addCard(folder, 'From a tool', 'first line');
  assert.deepEqual(added.content, [{ type: 'text', text: 'Added "From a tool" to the top of the stack.' }]);
  assert.equal(added.isError, false);
  const file = await until('the card file', () => fileOf(folder, 'From a tool'));
  assert.match(readFileSync(file, 'utf8'), /first line/);

  // A second start on the same folder hands over and leaves.
  const second = spawnSync(appPath, ['-TesselFolder', folder], { env: baseEnv(), timeout: 120000 });
  assert.equal(second.status, 0);
  assert.equal(app.child.exitCode, null);

  // Another program rewrites the card the stack's page shows (the tool's card went to the top of the
  // stack behind it, since Pinwick is active with that page in hand). The typing waits until the page
  // shows the new text (copied out of the page), so typing after it keeps both.
  const stack = windowsOf(app.child.pid).at(-1);
  const shown = pageText(stack).split('\n')[0].replace(/^# /, '');
  const shownFile = fileOf(folder, shown);
  assert.ok(shownFile, `the file of the card the stack shows, "${shown}"`);
  writeFileSync(shownFile, `# ${shown}\n\nchanged outside\n`);
  await until('the rewritten card in the stack', () => pageText(stack).includes('changed outside'));
  typeIntoStack(stack, ' typed here');
  // The keys reach the application before it is told to end: a signal can overtake keys still on their
  // way. Their save waits a second, so the end usually saves them itself.
  await until('the typed text in the stack', () => pageText(stack).includes('typed here'));
  app.child.kill('SIGTERM');
  const end = await app.exited;
  assert.deepEqual(end, { code: 0, signal: null });
  const text = readFileSync(fileOf(folder, shown), 'utf8');
  assert.match(text, /changed outside/);
  assert.match(text, /typed here/);
  assert.equal(socketFor(), undefined, 'the socket file is gone');
});

test('SIGTERM with the notes folder unwritable keeps the typed words, and the next start brings them back', async () => {
  const folder = join(root, 'blocked-notes');
  const state = join(home, '.local', 'state', 'pinwick');
  const kept = () => (existsSync(state) ? readdirSync(state).filter((name) => name.startsWith('pinwick-unsaved-')) : []);
  const app = startApp(folder);
  await until('the welcome card file', () => existsSync(folder) && cardFiles(folder).length === 1);
  const stack = await until('mapped windows', () => windowsOf(app.child.pid).at(-1));
  await blockFolder(folder, app, stack);
  typeIntoStack(stack, ' unsaved words here');
  await until('the typed text in the stack', () => pageText(stack).includes('unsaved words here'));
  app.child.kill('SIGTERM');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(kept().length, 1, 'one file of unsaved cards');
  const file = join(state, kept()[0]);
  assert.match(app.log(), new RegExp(`so it kept 1 unsaved card in ${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\. It comes back`));
  assert.match(readFileSync(file, 'utf8'), /unsaved words here/);
  assert.doesNotMatch(readFileSync(join(`${folder}-aside`, cardFiles(`${folder}-aside`)[0]), 'utf8'), /unsaved words here/);

  // The folder is back: the next start puts the words into it and lets go of the kept file.
  rmSync(folder);
  renameSync(`${folder}-aside`, folder);
  const again = startApp(folder);
  await until('the words in a card file', () => cardFiles(folder).some((name) => readFileSync(join(folder, name), 'utf8').includes('unsaved words here')));
  await until('the kept file to go', () => kept().length === 0);
  again.child.kill('SIGTERM');
  assert.deepEqual(await again.exited, { code: 0, signal: null });
});

test('pinwick-mcp from an install starts the application and the card lands', async () => {
  const prefix = join(root, 'prefix');
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'ignore' });
  for (const path of ['bin/pinwick', 'libexec/pinwick/pinwick-mcp', 'share/applications/pinwick.desktop', 'share/icons/hicolor/48x48/apps/pinwick.png']) {
    assert.ok(existsSync(join(prefix, path)), path);
  }
  const entry = readFileSync(join(prefix, 'share/applications/pinwick.desktop'), 'utf8');
  assert.match(entry, new RegExp(`^Exec=${join(prefix, 'bin/pinwick')}$`, 'm'));
  assert.match(entry, /^StartupWMClass=Pinwick$/m);

  const folder = join(root, 'installed-notes');
  const added = await addCard(folder, 'Launched', '', join(prefix, 'libexec/pinwick/pinwick-mcp'));
  const installedApp = join(prefix, 'bin/pinwick');
  // The application the helper started, found by its program file: end it here.
  const pids = readdirSync('/proc').filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/exe`) === installedApp;
    } catch {
      return false;
    }
  });
  try {
    assert.equal(pids.length, 1, 'the helper started the installed application once');
    assert.deepEqual(added.content, [{ type: 'text', text: 'Added "Launched" to the top of the stack.' }]);
    await until('the card file', () => existsSync(folder) && fileOf(folder, 'Launched'));
  } finally {
    for (const pid of pids) process.kill(Number(pid), 'SIGTERM');
    // It saves as it ends: the folder is removed after that.
    await until('the installed application to end', () => pids.every((pid) => !running(pid)));
  }
});

// A logout sends SIGHUP right after SIGTERM, and a user may press Ctrl+C and then close the terminal:
// the second signal comes before the save the first asked for has run, and waits for it.
const signalPairs = [
  ['SIGTERM', 'SIGHUP'],
  ['SIGHUP', 'SIGTERM'],
  ['SIGINT', 'SIGTERM'],
];

// A desk on a new folder, its welcome card on the stack's page, and the words typed into it.
async function typedDesk(name, words) {
  const folder = join(root, name);
  const app = startApp(folder);
  await until('the welcome card file', () => existsSync(folder) && cardFiles(folder).length === 1);
  const stack = await until('mapped windows', () => windowsOf(app.child.pid).at(-1));
  return { folder, app, stack };
}

// The card files (or, with `names`, the files so named) in the folder that hold the words.
function holding(folder, words, names = (name) => name.endsWith('.md')) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).filter((name) => names(name) && readFileSync(join(folder, name), 'utf8').includes(words));
}

test('two signals in a row keep the typed words in the card file', async () => {
  for (const [first, second] of signalPairs) {
    const words = `typed before ${first} and ${second}`;
    const { folder, app, stack } = await typedDesk(`pair-${first}-${second}`, words);
    typeIntoStack(stack, ` ${words}`);
    await until('the typed text in the stack', () => pageText(stack).includes(words));
    app.child.kill(first);
    app.child.kill(second);
    assert.deepEqual(await app.exited, { code: 0, signal: null }, `${first} then ${second}`);
    assert.equal(holding(folder, words).length, 1, `${first} then ${second}: the words in the card file`);
  }
});

test('two signals in a row with the notes folder unwritable keep the typed words in a file of unsaved cards', async () => {
  const words = 'unsaved before two signals';
  const { folder, app, stack } = await typedDesk('blocked-pair', words);
  const state = join(home, '.local', 'state', 'pinwick');
  await blockFolder(folder, app, stack);
  typeIntoStack(stack, ` ${words}`);
  await until('the typed text in the stack', () => pageText(stack).includes(words));
  app.child.kill('SIGTERM');
  app.child.kill('SIGHUP');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  const kept = holding(state, words, (name) => name.startsWith('pinwick-unsaved-'));
  assert.equal(kept.length, 1, 'one file of unsaved cards holds the words');
  assert.match(app.log(), /so it kept 1 unsaved card in /);
  rmSync(join(state, kept[0]));
});

// Closing a terminal hangs up its shell and the job in front: Pinwick gets SIGHUP from the kernel and
// again from the shell.
test('closing the terminal Pinwick runs in (tmux kill-session) keeps the typed words', async (t) => {
  if (spawnSync('tmux', ['-V']).status !== 0 || spawnSync('bash', ['--version']).status !== 0) {
    t.skip('no tmux or bash');
    return;
  }
  const folder = join(root, 'in-tmux');
  const words = 'typed in a terminal that closes';
  const server = ['-L', `pinwick-e2e-${process.pid}`, '-f', '/dev/null'];
  const tmux = (...args) => execFileSync('tmux', [...server, ...args], { env: baseEnv(), encoding: 'utf8' });
  tmux('new-session', '-d', '-s', 'pinwick', '-x', '200', '-y', '24', 'bash --norc --noprofile -i');
  const shell = Number(tmux('list-panes', '-t', 'pinwick', '-F', '#{pane_pid}').trim());
  tmux('send-keys', '-t', 'pinwick', `'${appPath}' -TesselFolder '${folder}'`, 'Enter');
  const pid = await until('Pinwick in the terminal', () => {
    const children = readFileSync(`/proc/${shell}/task/${shell}/children`, 'utf8').trim();
    return children ? Number(children.split(' ')[0]) : null;
  });
  try {
    await until('the welcome card file', () => existsSync(folder) && cardFiles(folder).length === 1);
    const stack = await until('mapped windows', () => windowsOf(pid).at(-1));
    typeIntoStack(stack, ` ${words}`);
    await until('the typed text in the stack', () => pageText(stack).includes(words));
    tmux('kill-session', '-t', 'pinwick');
    await until('Pinwick to end', () => !running(pid));
    assert.equal(holding(folder, words).length, 1, 'the words in the card file');
  } finally {
    if (running(pid)) process.kill(pid, 'SIGKILL');
    spawnSync('tmux', [...server, 'kill-server'], { env: baseEnv() });
  }
});
