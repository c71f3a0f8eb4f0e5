#!/usr/bin/env python3
"""Tessik capture bridge: instruments an Android app through Frida and keeps
~/.varnel/android-capture.json up to date for TessikMCP.

Usage: python3 tessik-bridge.py <package> --serial <serial>

The capture file is one JSON object: "connected", "timestamp" (milliseconds since 1970),
"package", "httpRequests", "logEntries" and "prefsEntries". It is written atomically and
rewritten at least every few seconds while attached. Commands from TessikMCP arrive as one
JSON object with an "action" key in ~/.varnel/android-commands.json; the file is read, then
deleted: "add_mock_rule" (with "rule"), "remove_mock_rule" (with "ruleId"), "read_prefs"
(optionally "prefsName").
"""

import argparse
import json
import os
import sys
import tempfile
import threading
import time

VARNEL_DIR = os.path.join(os.path.expanduser("~"), ".varnel")
CAPTURE_FILE = os.path.join(VARNEL_DIR, "android-capture.json")
COMMANDS_FILE = os.path.join(VARNEL_DIR, "android-commands.json")
MAX_REQUESTS = 500
MAX_LOG_ENTRIES = 1000
MAX_COMMAND_BYTES = 1024 * 1024
WRITE_INTERVAL_SECONDS = 2.0

AGENT_SOURCE = r"""
'use strict';
var mockRules = [];
var nextId = 1;

function headersOf(headers) {
  var result = {};
  try {
    for (var i = 0; i < headers.size(); i++) result[headers.name(i)] = headers.value(i);
  } catch (e) {}
  return result;
}

function matchingRule(method, url) {
  for (var i = 0; i < mockRules.length; i++) {
    var rule = mockRules[i];
    if (!rule.enabled) continue;
    if (rule.method !== '*' && rule.method.toUpperCase() !== method.toUpperCase()) continue;
    if (url.indexOf(rule.urlPattern) === -1) continue;
    return rule;
  }
  return null;
}

recv('rules', function onRules(message) {
  mockRules = message.rules || [];
  recv('rules', onRules);
});

Java.perform(function () {
  try {
    var RealCall = Java.use('okhttp3.internal.connection.RealCall');
    RealCall.execute.implementation = function () {
      var request = this.request();
      var method = request.method();
      var url = request.url().toString();
      var started = Date.now();
      var record = {id: 'req-' + (nextId++), method: method, url: url,
                    requestHeaders: headersOf(request.headers()), timestamp: started};
      var rule = matchingRule(method, url);
      if (rule) {
        var Builder = Java.use('okhttp3.Response$Builder');
        var Protocol = Java.use('okhttp3.Protocol');
        var MediaType = Java.use('okhttp3.MediaType');
        var ResponseBody = Java.use('okhttp3.ResponseBody');
        var builder = Builder.$new().request(request).protocol(Protocol.HTTP_1_1.value)
          .code(rule.statusCode).message('Mocked by Tessik')
          .body(ResponseBody.create(MediaType.parse('application/json'), rule.responseBody));
        for (var name in rule.responseHeaders) builder = builder.header(name, rule.responseHeaders[name]);
        record.statusCode = rule.statusCode;
        record.responseBody = rule.responseBody;
        record.mocked = true;
        record.duration = 0;
        send({type: 'http', request: record});
        return builder.build();
      }
      var response = this.execute();
      record.statusCode = response.code();
      record.responseHeaders = headersOf(response.headers());
      try { record.responseBody = response.peekBody(65536).string(); } catch (e) {}
      record.duration = Date.now() - started;
      send({type: 'http', request: record});
      return response;
    };
  } catch (e) {
    send({type: 'log', entry: {level: 'W', tag: 'tessik-bridge', message: 'OkHttp not hooked: ' + e}});
  }

  var Log = Java.use('android.util.Log');
  ['d', 'i', 'w', 'e', 'v'].forEach(function (level) {
    try {
      Log[level].overload('java.lang.String', 'java.lang.String').implementation = function (tag, message) {
        send({type: 'log', entry: {level: level.toUpperCase(), tag: '' + tag, message: '' + message,
                                   timestamp: Date.now()}});
        return this[level](tag, message);
      };
    } catch (e) {}
  });
});

rpc.exports = {
  readPrefs: function (prefsName) {
    var entries = [];
    Java.performNow(function () {
      var context = Java.use('android.app.ActivityThread').currentApplication().getApplicationContext();
      var names = [];
      if (prefsName) {
        names.push(prefsName);
      } else {
        var folder = Java.use('java.io.File').$new(context.getApplicationInfo().dataDir.value + '/shared_prefs');
        var files = folder.list();
        if (files) for (var i = 0; i < files.length; i++) names.push(('' + files[i]).replace(/\.xml$/, ''));
      }
      names.forEach(function (name) {
        var all = context.getSharedPreferences(name, 0).getAll();
        var iterator = all.entrySet().iterator();
        while (iterator.hasNext()) {
          var entry = Java.cast(iterator.next(), Java.use('java.util.Map$Entry'));
          var value = entry.getValue();
          entries.push({file: name, key: '' + entry.getKey(), value: '' + value,
                        type: value === null ? 'null' : value.getClass().getSimpleName()});
        }
      });
    });
    return entries;
  }
};
"""


def now_ms():
    return int(time.time() * 1000)


class Capture:
    def __init__(self, package):
        self.lock = threading.Lock()
        self.package = package
        self.connected = False
        self.requests = []
        self.logs = []
        self.prefs = []
        self.rules = []

    def add_request(self, record):
        with self.lock:
            self.requests.append(record)
            del self.requests[:-MAX_REQUESTS]

    def add_log(self, entry):
        with self.lock:
            self.logs.append(entry)
            del self.logs[:-MAX_LOG_ENTRIES]

    def write(self):
        with self.lock:
            state = {
                "connected": self.connected,
                "timestamp": now_ms(),
                "package": self.package,
                "httpRequests": list(self.requests),
                "logEntries": list(self.logs),
                "prefsEntries": list(self.prefs),
                "mockRules": list(self.rules),
            }
        os.makedirs(VARNEL_DIR, exist_ok=True)
        handle, temporary = tempfile.mkstemp(prefix=".android-capture.", dir=VARNEL_DIR)
        try:
            with os.fdopen(handle, "w", encoding="utf-8") as out:
                json.dump(state, out)
            os.replace(temporary, CAPTURE_FILE)
        except OSError:
            try:
                os.unlink(temporary)
            except OSError:
                pass


def take_command():
    """The pending command, read then deleted; None when there is none or it is unreadable."""
    try:
        if os.path.getsize(COMMANDS_FILE) > MAX_COMMAND_BYTES:
            os.unlink(COMMANDS_FILE)
            return None
        with open(COMMANDS_FILE, encoding="utf-8") as handle:
            text = handle.read()
        os.unlink(COMMANDS_FILE)
    except OSError:
        return None
    try:
        command = json.loads(text)
    except ValueError:
        return None
    return command if isinstance(command, dict) else None


def handle_command(command, capture, script):
    action = command.get("action")
    if action == "add_mock_rule" and isinstance(command.get("rule"), dict):
        with capture.lock:
            capture.rules = [r for r in capture.rules if r.get("id") != command["rule"].get("id")]
            capture.rules.append(command["rule"])
            rules = list(capture.rules)
        script.post({"type": "rules", "rules": rules})
    elif action == "remove_mock_rule":
        with capture.lock:
            capture.rules = [r for r in capture.rules if r.get("id") != command.get("ruleId")]
            rules = list(capture.rules)
        script.post({"type": "rules", "rules": rules})
    elif action == "read_prefs":
        name = command.get("prefsName")
        try:
            entries = script.exports_sync.read_prefs(name if isinstance(name, str) else None)
        except Exception as error:  # the app may be gone; report and go on
            capture.add_log({"level": "W", "tag": "tessik-bridge", "message": "read_prefs failed: %s" % error})
            return
        with capture.lock:
            capture.prefs = entries


def main():
    parser = argparse.ArgumentParser(description="Tessik capture bridge")
    parser.add_argument("package")
    parser.add_argument("--serial", required=True)
    arguments = parser.parse_args()

    try:
        import frida
    except ImportError:
        sys.stderr.write("Frida for python3 is missing: pipx install frida-tools\n")
        return 2

    capture = Capture(arguments.package)
    device = frida.get_device_manager().get_device(arguments.serial, timeout=10)
    try:
        pid = device.spawn([arguments.package])
        spawned = True
    except frida.NotSupportedError:
        pid = device.get_process(arguments.package).pid
        spawned = False
    session = device.attach(pid)
    detached = threading.Event()
    session.on("detached", lambda *_: detached.set())
    script = session.create_script(AGENT_SOURCE)

    def on_message(message, _data):
        if message.get("type") != "send":
            return
        payload = message.get("payload") or {}
        if payload.get("type") == "http":
            capture.add_request(payload.get("request"))
        elif payload.get("type") == "log":
            capture.add_log(payload.get("entry"))

    script.on("message", on_message)
    script.load()
    if spawned:
        device.resume(pid)
    capture.connected = True
    capture.write()

    last_write = time.monotonic()
    while not detached.is_set():
        command = take_command()
        if command is not None:
            handle_command(command, capture, script)
            capture.write()
            last_write = time.monotonic()
        if time.monotonic() - last_write >= WRITE_INTERVAL_SECONDS:
            capture.write()
            last_write = time.monotonic()
        detached.wait(0.25)

    capture.connected = False
    capture.write()
    return 0


if __name__ == "__main__":
    sys.exit(main())
