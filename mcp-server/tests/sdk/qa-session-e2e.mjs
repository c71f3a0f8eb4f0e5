// A whole QA session as an agent plays it, twice against one TessikMCP: first through the
// official MCP client library over standard I/O, then through the HTTP API (its REST routes
// where it has one for the step, POST /mcp for the rest). Each session sets the defaults,
// launches the sample app with the probe, reads the screen, signs in by tapping labels and
// typing, finds the sign-in request, saves a visual baseline and compares against it, mocks
// the catalogue and sees the app fail, removes the mock, crashes the app by deep link,
// reads the crash log, and stops the app.
// Usage: node qa-session-e2e.mjs <path to TessikMCP> <device UDID>
// The environment carries the simulator session (HOME, TESSIK_TMP_DIR, TESSIK_DISCOVERY_DIR,
// PATH) and TESSIK_PORT and SIMCTL_CHILD_SAMPLE_API_URL for the server, which finds AXe and
// the probe in its Bundled/ folder.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const [serverPath, udid] = process.argv.slice(2);
assert.ok(serverPath && udid, "usage: node qa-session-e2e.mjs <path to TessikMCP> <device UDID>");
const bundleId = "com.tessik.SampleShop";
const port = process.env.TESSIK_PORT;
assert.ok(port, "TESSIK_PORT names the HTTP API's port");

// The sanitizers' settings reach the app too: a crash must end it as the test expects, not
// wait in the sanitizer's report.
const env = {};
for (const name of ["PATH", "HOME", "TESSIK_TMP_DIR", "TESSIK_DISCOVERY_DIR", "TESSIK_PORT", "TESSIK_AXE_PATH",
                    "SIMCTL_CHILD_SAMPLE_API_URL", "ASAN_OPTIONS", "UBSAN_OPTIONS"])
  if (process.env[name] !== undefined) env[name] = process.env[name];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Over standard I/O: every step is a tools/call of the client library.
function stdioAgent(client) {
  return {
    name: "stdio",
    async tool(name, args = {}) {
      const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 30000 });
      assert.equal(result.content.length, 1, `${name}: one text item`);
      return result.content[0].text;
    },
  };
}

// The API's credential, which the HTTP-serving TessikMCP keeps in the user's private folder.
function bearer() {
  const file = path.join(process.env.TESSIK_TMP_DIR, "http-api-token");
  return fs.existsSync(file) ? `Bearer ${fs.readFileSync(file, "utf8").trim()}` : "";
}

// Over HTTP: the REST route of the step when there is one, else POST /mcp.
function httpAgent() {
  const base = `http://127.0.0.1:${port}`;
  let nextId = 1;
  // A connection per request: the server answers one request per connection and closes
  // it without saying so in a header, so a pooled connection could be found closed.
  function request(method, route, body) {
    const data = body === undefined ? undefined : JSON.stringify(body);
    return new Promise((resolve, reject) => {
      const outgoing = http.request(`${base}${route}`, {
        method, agent: false, timeout: 30000,
        headers: {
          Authorization: bearer(),
          ...(data === undefined ? {} : { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(data) }),
        },
      }, (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => { text += chunk; });
        response.on("end", () => {
          try {
            assert.equal(response.statusCode, 200, `${method} ${route}`);
            resolve(JSON.parse(text));
          } catch (error) {
            reject(error);
          }
        });
      });
      outgoing.on("timeout", () => outgoing.destroy(new Error(`${method} ${route} timed out`)));
      outgoing.on("error", reject);
      outgoing.end(data);
    });
  }
  const routes = {
    session_set_defaults: (args) => request("POST", "/devices/defaults", args),
    tessik_status: () => request("GET", "/tessik/status"),
    tessik_screen_text: () => request("GET", "/tessik/screen-text"),
    tap: (args) => request("POST", "/tap", args),
    type_text: (args) => request("POST", "/type", args),
    tessik_get_network_logs: (args) => request("GET", `/tessik/network-logs?limit=${args.limit ?? 20}`),
    tessik_get_app_logs: (args) => request("GET", `/tessik/app-logs?limit=${args.limit ?? 20}`),
    tessik_add_mock_rule: (args) => request("POST", "/tessik/mock-rule", args),
    tessik_remove_mock_rule: (args) => request("DELETE", `/tessik/mock-rule/${args.rule_id}`),
    tessik_get_rules: () => request("GET", "/tessik/rules"),
  };
  return {
    name: "http",
    async tool(name, args = {}) {
      if (routes[name]) return (await routes[name](args)).result;
      const answer = await request("POST", "/mcp", {
        jsonrpc: "2.0", id: nextId++, method: "tools/call", params: { name, arguments: args },
      });
      assert.equal(answer.result?.content?.length, 1, `${name}: one text item in ${JSON.stringify(answer)}`);
      return answer.result.content[0].text;
    },
  };
}

async function call(agent, name, args = {}) {
  const text = await agent.tool(name, args);
  console.log(`> [${agent.name}] ${name} ${JSON.stringify(args)}\n${text}\n`);
  return text;
}

// Calls the tool until its answer satisfies `done`; the last answer. The limit leaves room
// for a sanitized build on a busy machine; a good answer ends the wait at once.
async function until(agent, name, args, done, what) {
  let text = "";
  for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(200)) {
    text = await call(agent, name, args);
    if (done(text)) return text;
  }
  assert.fail(`${what}: the last answer was\n${text}`);
}

// What an agent does beside the tools: a deep link through simctl. A link that crashes the
// app may leave simctl without an answer, which it reports as a failure.
function openURL(url, { crashes = false } = {}) {
  try {
    execFileSync("xcrun", ["simctl", "openurl", udid, url], { env: process.env, stdio: "inherit", timeout: 30000 });
  } catch (error) {
    if (!crashes) throw error;
  }
}

async function launch(agent) {
  const launched = await call(agent, "launch_app_sim", {});
  assert.match(launched, new RegExp(`^${bundleId.replaceAll(".", "\\.")}: \\d+\nTessikProbe connected$`), "launched with the probe");
  await until(agent, "tessik_status", {}, (t) => t.startsWith("Tessik: CONNECTED ✅"), "the probe after the launch");
}

async function signIn(agent) {
  // A tapped field takes focus; the text goes where the focus is.
  assert.doesNotMatch(await call(agent, "tap", { label: "Email" }), /^Error|not found/);
  assert.doesNotMatch(await call(agent, "type_text", { text: "ann@example.com" }), /^Error|failed/i);
  assert.doesNotMatch(await call(agent, "tap", { label: "Password" }), /^Error|not found/);
  assert.doesNotMatch(await call(agent, "type_text", { text: "secret" }), /^Error|failed/i);
  assert.doesNotMatch(await call(agent, "tap", { label: "Sign In" }), /^Error|not found/);
}

async function session(agent, crashKind) {
  const defaults = await call(agent, "session_set_defaults", { simulatorId: udid, bundleId });
  assert.equal(defaults, `Defaults updated: ["simulatorId": "${udid}", "bundleId": "${bundleId}"]`);
  await launch(agent);

  const welcome = await until(agent, "tessik_screen_text", {}, (t) => t.includes("\n  Welcome back"), "the sign-in screen");
  assert.match(welcome, /^Screen: .*\nVisible text \(\d+ items\):/);

  await signIn(agent);
  const logs = await until(agent, "tessik_get_network_logs", { limit: 50 },
                           (t) => /GET 200 \S+ \S+\/api\/products/.test(t), "the catalogue after signing in");
  assert.match(logs, /^\[[0-9A-F]{8}\] POST 200 \d+ms \S+\/api\/login/m, "the sign-in request");
  await until(agent, "tessik_verify_screen", { contains: "Coffee Mug" }, (t) => t.endsWith("Overall: PASS"),
              "the product list");

  // A baseline of the catalogue, then the same screen compared with it.
  const saved = await call(agent, "tessik_visual_check", { screen_name: "Catalog", save_baseline: true });
  assert.equal(saved, `Baseline saved for screen "Catalog" (app: ${bundleId})\n` +
                      `Path: ${process.env.HOME}/.varnel/baselines/${bundleId}/`);
  assert.match(await call(agent, "tessik_visual_check", { screen_name: "Catalog" }),
               /^PASS: Visual check for "Catalog" — \d+\.\d\d% changed \(\d+\/\d+ pixels, threshold: 5\.0%\)$/);

  // The catalogue mocked as down: the app fails to load it on the next sign-in.
  const added = await call(agent, "tessik_add_mock_rule", { url_pattern: "/products", status_code: 503,
                                                            response_body: '{"error":"down"}' });
  const ruleId = added.match(/\nRule id: (\S+)$/)?.[1];
  assert.ok(ruleId, "the answer names the rule's id");
  await until(agent, "tessik_get_rules", {}, (t) => t.includes("Mock /products: /products → 503"), "the probe's rules");
  openURL("sampleshop://settings");
  assert.doesNotMatch(await call(agent, "tap", { label: "Sign Out" }), /^Error|not found/);
  await until(agent, "tessik_screen_text", {}, (t) => t.includes("\n  Welcome back"), "the sign-in screen again");
  await signIn(agent);
  await until(agent, "tessik_get_network_logs", { limit: 5 }, (t) => /GET 503 \d+ms \S+\/products \(MOCKED\)/.test(t),
              "the mocked catalogue");
  await until(agent, "tessik_check_event", { event_name: "loading products failed" }, (t) => t.startsWith("PASS:"),
              "the app's failure");
  assert.match(await call(agent, "tessik_verify_screen", { contains: "Coffee Mug" }), /\nOverall: FAIL$/);

  assert.equal(await call(agent, "tessik_remove_mock_rule", { rule_id: ruleId }), `Mock rule removed: ${ruleId}`);
  await until(agent, "tessik_get_rules", {}, (t) => t === "No rules configured.", "the rule's removal");

  // The crash, and its report as the probe wrote it.
  openURL(`sampleshop://crash/${crashKind.link}`, { crashes: true });
  const report = await until(agent, "tessik_get_crash_log", {}, (t) => t.includes(crashKind.name), "the crash report");
  assert.match(report, /^CRASH REPORT\nType: /);
  assert.match(report, /\nStack Trace:\n {2}0: /);

  // Started again, then stopped: the stop says what it stopped.
  await launch(agent);
  assert.equal(await call(agent, "stop_app_sim", {}), `Stopped ${bundleId}`);
}

const transport = new StdioClientTransport({ command: serverPath, args: [], env, stderr: "inherit" });
const client = new Client({ name: "tessik-qa-session-e2e", version: "1.0.0" });
try {
  await client.connect(transport);
  await session(stdioAgent(client), { link: "segfault", name: "SIGSEGV" });
} finally {
  await client.close();
}

// The HTTP API is served by an instance started as Varnel starts its own: nothing on its
// standard input, TESSIK_PORT in its environment. The same session again over it.
const served = spawn(serverPath, [], { env, stdio: ["ignore", "ignore", "inherit"] });
try {
  for (let attempt = 0; attempt < 100; ++attempt) {
    const up = await new Promise((resolve) => {
      http.get(`http://127.0.0.1:${port}/status`, { agent: false, headers: { Authorization: bearer() } }, (response) => {
        response.resume();
        resolve(response.statusCode === 200);
      }).on("error", () => resolve(false));
    });
    if (up) break;
    await sleep(100);
  }
  await session(httpAgent(), { link: "abort", name: "SIGABRT" });
  console.log("ok: a whole QA session over standard I/O and over HTTP");
} finally {
  served.kill("SIGTERM");
}
