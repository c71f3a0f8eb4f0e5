// Drives TessikMCP with the official MCP client library over standard I/O: connect,
// list the tools, call one, close. Usage: node sdk-client.mjs <path to TessikMCP>

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const serverPath = process.argv[2];
assert.ok(serverPath, "usage: node sdk-client.mjs <path to TessikMCP>");

const home = fs.mkdtempSync(path.join(process.env.TESSIK_TMP_DIR || os.tmpdir(), "tessik-mcp-sdk-"));
// An AXe stand-in that does nothing, so the device tools are listed and their schemas
// go through the client library's validation too.
const axe = path.join(home, "axe");
fs.writeFileSync(axe, "#!/bin/sh\nexit 0\n", { mode: 0o755 });

function within(seconds, promise, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const transport = new StdioClientTransport({
  command: serverPath,
  args: [],
  env: { PATH: process.env.PATH, HOME: home, TESSIK_TMP_DIR: home, TESSIK_AXE_PATH: axe },
  stderr: "pipe",
});
const client = new Client({ name: "tessik-sdk-e2e", version: "1.0.0" });

try {
  await within(20, client.connect(transport), "connect");
  assert.deepEqual(client.getServerVersion(), { name: "TessikMCP", version: "1.0.0" });
  assert.ok(client.getServerCapabilities()?.tools, "the server offers tools");

  await within(20, client.ping(), "ping");

  const { tools } = await within(20, client.listTools(), "tools/list");
  assert.equal(tools.length, 50);
  assert.equal(new Set(tools.map((tool) => tool.name)).size, 50, "tool names are distinct");
  const tap = tools.find((tool) => tool.name === "tap");
  assert.equal(tap.inputSchema.properties.x.type, "number");
  assert.deepEqual(tools.find((tool) => tool.name === "tessik_status").inputSchema, { type: "object", properties: {} });

  // A tool that does not wait for the probe; whatever it answers comes as one text item.
  const result = await within(20, client.callTool({ name: "tessik_get_crash_log", arguments: {} }), "tools/call");
  assert.equal(result.isError, undefined);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  assert.ok(result.content[0].text.length > 0);

  console.log(`ok: ${tools.length} tools; tessik_get_crash_log answered "${result.content[0].text}"`);
} finally {
  await client.close();
  fs.rmSync(home, { recursive: true, force: true });
}
