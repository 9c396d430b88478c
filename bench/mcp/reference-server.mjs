// The reference for the cold-start figure: a minimal stdio MCP server with one tool, written with the
// official TypeScript SDK. The SDK is the one tests/e2e installs (PINWICK_E2E_DIR names that folder).
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(join(process.env.PINWICK_E2E_DIR, 'package.json'));
const load = (name) => import(pathToFileURL(require.resolve(name)).href);
const { McpServer } = await load('@modelcontextprotocol/sdk/server/mcp.js');
const { StdioServerTransport } = await load('@modelcontextprotocol/sdk/server/stdio.js');
const { z } = await load('zod');

const server = new McpServer({ name: 'reference', version: '1.0.0' }, { instructions: 'Add cards when asked.' });
server.registerTool(
  'add_card',
  {
    title: 'Add a card',
    description: 'Adds one card.',
    inputSchema: { title: z.string(), body: z.string().optional() },
  },
  async ({ title }) => ({ content: [{ type: 'text', text: `Added "${title}".` }] }),
);
await server.connect(new StdioServerTransport());
