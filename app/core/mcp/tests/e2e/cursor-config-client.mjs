// Starts the TessikMCP entry of an MCP configuration file (as Cursor would) with the MCP
// client library and lists its tools. Usage: node cursor-config-client.mjs <mcp.json>

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import fs from "node:fs";

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const entry = config.mcpServers.TessikMCP;
assert.ok(entry, "the configuration has a TessikMCP entry");

const transport = new StdioClientTransport({ command: entry.command, args: entry.args, env: process.env, stderr: "pipe" });
const client = new Client({ name: "varnel-cursor-e2e", version: "1.0.0" });
const timer = setTimeout(() => { console.error("timed out"); process.exit(3); }, 30000);
try {
  await client.connect(transport);
  const { tools } = await client.listTools();
  assert.ok(tools.length > 0, "tools are listed");
  console.log(`ok: ${tools.length} tools`);
} finally {
  clearTimeout(timer);
  await client.close();
}
