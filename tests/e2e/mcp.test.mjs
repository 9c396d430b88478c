// pinwick-mcp as a real MCP client sees it: the official TypeScript SDK over standard input and output,
// against the fake application of tests/mcp.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const helper = process.env.PINWICK_MCP;
const fakeApp = process.env.PINWICK_FAKE_APP;
const version = process.env.PINWICK_VERSION; // the project's version, which the helper must report
assert.ok(helper && fakeApp && version, 'PINWICK_MCP, PINWICK_FAKE_APP and PINWICK_VERSION must be set');

const root = mkdtempSync(join(tmpdir(), 'pinwick-e2e-'));
const home = join(root, 'home');
const runtime = join(root, 'run');
mkdirSync(join(home, '.config'), { recursive: true });
mkdirSync(runtime, { mode: 0o700 });
chmodSync(runtime, 0o700);
// The SDK passes HOME on to the helper in its reduced environment: never the user's own.
process.env.HOME = home;

const apps = [];

function startFakeApp(env, args = []) {
  const log = join(root, `log-${apps.length}.jsonl`);
  const child = spawn('python3', [fakeApp, ...args], {
    env: { PATH: process.env.PATH, HOME: home, FAKE_APP_LOG: log, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  apps.push(child);
  const ready = new Promise((resolve, reject) => {
    child.stdout.once('data', (data) => (String(data).startsWith('ready') ? resolve() : reject(new Error(String(data)))));
    child.once('exit', (code) => reject(new Error(`fake app exited with ${code}`)));
  });
  const requests = () =>
    readFileSync(log, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((record) => record.request)
      .map((record) => record.request);
  return { ready, requests };
}

async function connect(transportOptions) {
  const client = new Client({ name: 'pinwick-e2e', version: '1.0.0' });
  const transport = new StdioClientTransport({ command: helper, stderr: 'inherit', ...transportOptions });
  await client.connect(transport);
  return client;
}

after(() => {
  for (const app of apps) app.kill();
  rmSync(root, { recursive: true, force: true, maxRetries: 10 });
});

test('lists the one tool and adds cards through the application', async () => {
  const env = { XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, '.config'), FAKE_APP_INSTRUCTION: 'Short titles, please.' };
  const app = startFakeApp(env);
  await app.ready;
  const client = await connect({ env });
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'pinwick', title: 'Pinwick', version });
    assert.equal(client.getInstructions(), 'Short titles, please.');
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });

    const { tools } = await client.listTools();
    assert.equal(tools.length, 1);
    assert.equal(tools[0].name, 'add_card');
    assert.equal(tools[0].title, 'Add a card to Pinwick');
    assert.deepEqual(tools[0].inputSchema.required, ['title']);
    assert.deepEqual(tools[0].inputSchema.properties.color.enum, ['Clay', 'Amber', 'Olive', 'Sage', 'Teal', 'Slate', 'Plum', 'Rose']);
    assert.deepEqual(tools[0].annotations, { readOnlyHint: false, destructiveHint: false, idempotentHint: false, openWorldHint: false });

    const added = await client.callTool({ name: 'add_card', arguments: { title: 'Groceries', body: '- [ ] milk\n- [x] bread', color: 'Sage' } });
    assert.deepEqual(added, { content: [{ type: 'text', text: 'Added "Groceries" to the top of the stack.' }], isError: false });

    const refused = await client.callTool({ name: 'add_card', arguments: { title: '   ' } });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text, 'A card needs a title: pass title as a string with some text in it. Nothing was saved.');

    await assert.rejects(client.callTool({ name: 'remove_card', arguments: {} }), /Unknown tool: remove_card/);
    await client.ping();

    const cards = app.requests().filter((request) => request.title);
    assert.equal(cards.length, 1);
    assert.equal(cards[0].body, '- [ ] milk\n- [x] bread');
    assert.equal(cards[0].color, 'Sage');
  } finally {
    await client.close();
  }
});

test('works with the SDK default reduced environment', async () => {
  // No XDG_RUNTIME_DIR reaches the helper: it and the application agree on the fallback directory. A
  // chosen notes folder keeps the socket name to this test.
  const notes = join(root, 'notes');
  const app = startFakeApp({}, ['-TesselFolder', notes]);
  await app.ready;
  const client = await connect({ args: ['-TesselFolder', notes] });
  try {
    assert.equal(client.getInstructions(), 'Fake instruction.');
    const added = await client.callTool({ name: 'add_card', arguments: { title: 'Reduced' } });
    assert.deepEqual(added, { content: [{ type: 'text', text: 'Added "Reduced" to the top of the stack.' }], isError: false });
  } finally {
    await client.close();
  }
});
