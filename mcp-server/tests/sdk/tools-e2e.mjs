// An agent's session against the sample app with the real probe, through TessikMCP's
// tessik_* tools over standard I/O with the official MCP client library. The app is
// driven the way an agent's device tools would drive it: through the stand-in `axe` and
// `xcrun` in PATH. Usage: node tools-e2e.mjs <path to TessikMCP> <device UDID>
// The environment (HOME, TESSIK_TMP_DIR, TESSIK_DISCOVERY_DIR, PATH) is the simulator
// session's, so TessikMCP finds the probe the app advertises.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

const [serverPath, udid] = process.argv.slice(2);
assert.ok(serverPath && udid, "usage: node tools-e2e.mjs <path to TessikMCP> <device UDID>");

const env = {};
for (const name of ["PATH", "HOME", "TESSIK_TMP_DIR", "TESSIK_DISCOVERY_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS"])
  if (process.env[name] !== undefined) env[name] = process.env[name];

const transport = new StdioClientTransport({ command: serverPath, args: [], env, stderr: "pipe" });
const client = new Client({ name: "tessik-tools-e2e", version: "1.0.0" });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function tool(name, args = {}) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 30000 });
  assert.equal(result.content.length, 1, `${name}: one text item`);
  const text = result.content[0].text;
  console.log(`> ${name} ${JSON.stringify(args)}\n${text}\n`);
  return text;
}

// Calls the tool until its answer satisfies `done`; the last answer.
async function until(name, args, done, what) {
  let text = "";
  for (const deadline = Date.now() + 15000; Date.now() < deadline; await sleep(200)) {
    text = await tool(name, args);
    if (done(text)) return text;
  }
  assert.fail(`${what}: the last answer was\n${text}`);
}

function run(program, ...args) {
  execFileSync(program, args, { env: process.env, stdio: ["ignore", "inherit", "inherit"], timeout: 30000 });
}
const axe = (...args) => run("axe", ...args, "--udid", udid);

async function signIn() {
  axe("tap", "--id", "login.email");
  axe("type", "ann@example.com");
  axe("tap", "--id", "login.password");
  axe("type", "secret");
  axe("tap", "--id", "login.signIn");
}

try {
  await client.connect(transport);

  const status = await tool("tessik_status");
  assert.match(status, /^Tessik: CONNECTED ✅\nBuild: /);

  const welcome = await tool("tessik_screen_text");
  assert.match(welcome, /^Screen: .*\nVisible text \(\d+ items\):/);
  assert.match(welcome, /\n {2}Welcome back/);

  // The sign-in request, and the catalogue the app loads after it.
  await signIn();
  const logs = await until("tessik_get_network_logs", {}, (t) => /GET 200 \S+ \S+\/api\/products/.test(t),
                           "the catalogue request");
  const login = logs.match(/^\[([0-9A-F]{8})\] POST 200 \d+ms (\S+\/api\/login) from: (.+)$/m);
  assert.ok(login, "the sign-in request is listed with its screen");

  const detail = await tool("tessik_get_request_detail", { request_id: login[1] });
  assert.ok(detail.startsWith(`Request: POST ${login[2]}\nStatus: 200\nDuration: `));
  assert.match(detail, /\n--- Request Body ---\n.*"email":"ann@example.com"/);
  assert.match(detail, /\n--- Response Body ---\n\{"name":"Ann"\}/);

  const appLogs = await until("tessik_get_app_logs", { limit: 50 }, (t) => t.includes("[Catalog] loaded 2 products"),
                              "the catalogue's log line");
  assert.match(appLogs, /\[INFO\] \[Auth\] signed in as Ann/);

  const defaults = await tool("tessik_get_user_defaults");
  assert.match(defaults, /^UserDefaults \(\d+ entries\):\n {2}\[/);

  assert.equal(await tool("tessik_assert_request", { url_pattern: "/api/login", method: "post", body_contains: "ann" }),
               `PASS: POST 200 ${login[2]} — response contains "ann"`);

  const shown = await until("tessik_verify_screen", { contains: "Coffee Mug" }, (t) => t.endsWith("Overall: PASS"),
                            "the product list");
  assert.match(shown, /\nPASS: Screen contains 'Coffee Mug'\n/);
  assert.match(await tool("tessik_verify_screen", { contains: "Refund policy" }),
               /\nFAIL: Screen does NOT contain 'Refund policy'\nOverall: FAIL$/);

  // A mock for the catalogue: the app gets it on its next sign-in.
  const added = await tool("tessik_add_mock_rule", { url_pattern: "/products", status_code: 503,
                                                     response_body: '{"error":"down"}' });
  const ruleId = added.match(/^Mock rule added: ANY \/products → 503 Mock \/products\nRule id: (\S+)$/)?.[1];
  assert.ok(ruleId, "the answer names the rule's id");
  // The add waited for the probe's rules: the next listing shows the rule with its id.
  assert.equal(await tool("tessik_get_rules"), `Mock Rules (1):\n  ✅ Mock /products: /products → 503 (id: ${ruleId})`);

  run("xcrun", "simctl", "openurl", udid, "sampleshop://settings");
  await until("tessik_get_app_logs", { limit: 5 }, (t) => t.includes("sampleshop://settings"), "the settings link");
  axe("tap", "--id", "settings.signOut");
  await until("tessik_get_app_logs", { limit: 5 }, (t) => t.includes("[Auth] signed out"), "signing out");
  await signIn();
  await until("tessik_get_network_logs", { limit: 5 }, (t) => /GET 503 \d+ms \S+\/api\/v1\/products \(MOCKED\)/.test(t),
              "the mocked catalogue");
  await until("tessik_check_event", { event_name: "loading products failed" }, (t) => t.startsWith("PASS:"),
              "the app's failure");

  // Removed by the id the answer gave.
  assert.equal(await tool("tessik_remove_mock_rule", { rule_id: ruleId }), `Mock rule removed: ${ruleId}`);
  assert.equal(await tool("tessik_get_rules"), "No rules configured.");

  const timeline = await tool("tessik_timeline", { since_seconds: 300, limit: 200 });
  assert.match(timeline, /^Timeline \(last 300s, \d+ events\):\n/);
  assert.match(timeline, /\n {2}\d\d:\d\d:\d\d\.\d{3} \[NET\] POST 200 \S+\/api\/login \[\d+ms\]/);
  assert.match(timeline, /\[LOG\[INFO\]\] \[Auth\] signed out/);

  console.log("ok: the tools answered an agent's session against the sample app");
} finally {
  await client.close();
}
