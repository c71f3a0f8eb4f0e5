// Times tools/call of tessik_screen_text through TessikMCP with the official MCP client
// library over standard I/O, against the probe of an app that is already running. Prints
// one JSON line: {"calls", "median_us", "p99_us"}.
// Usage: node screen-text-bench.mjs <path to TessikMCP> <calls>
// The environment (HOME, TESSIK_TMP_DIR, TESSIK_DISCOVERY_DIR, PATH) lets TessikMCP find the probe.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { performance } from "node:perf_hooks";

const [serverPath, callsText] = process.argv.slice(2);
const calls = Number(callsText || 2000);
const env = {};
for (const name of ["PATH", "HOME", "TESSIK_TMP_DIR", "TESSIK_DISCOVERY_DIR"])
  if (process.env[name] !== undefined) env[name] = process.env[name];

const client = new Client({ name: "tessik-screen-text-bench", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: serverPath, args: [], env, stderr: "ignore" }));

async function screenText() {
  const result = await client.callTool({ name: "tessik_screen_text", arguments: {} });
  const text = result.content[0].text;
  if (!text.startsWith("Screen: ")) throw new Error(`no screen text: ${text}`);
}

try {
  // The first call waits for the probe connection; a few more warm both ends up.
  for (let i = 0; i < 20; ++i) await screenText();
  const micros = [];
  for (let i = 0; i < calls; ++i) {
    const start = performance.now();
    await screenText();
    micros.push((performance.now() - start) * 1000);
  }
  micros.sort((a, b) => a - b);
  const at = (fraction) => micros[Math.min(micros.length - 1, Math.floor(micros.length * fraction))];
  console.log(JSON.stringify({ calls, median_us: at(0.5), p99_us: at(0.99) }));
} finally {
  await client.close();
}
