// Runs end-to-end test files (mcp.test.mjs unless named) with `node --test`; skips (exit 77) when `npm ci` has not been run here.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, 'node_modules', '@modelcontextprotocol', 'sdk', 'package.json'))) {
  console.log('skipped: run `npm ci` in tests/e2e (scripts/test does) to install the MCP client');
  process.exit(77);
}
const files = process.argv.length > 2 ? process.argv.slice(2) : ['mcp.test.mjs'];
const run = spawnSync(process.execPath, ['--test', ...files.map((file) => join(here, file))], { stdio: 'inherit' });
process.exit(run.status ?? 1);
