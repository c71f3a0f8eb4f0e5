// The client's requests to the probe: each kind's reply, time-out and not-connected text,
// late replies, and the commands that wait for nothing.

#include "ProbeLink.h"

#include "companion/CompanionConnection.h"
#include "companion/Frame.h"
#include "companion/models/Commands.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tessik::client {
namespace {

// No probe is started here, so the registry stays empty and the client has nothing to connect to.
// The expected text differs from the time-out texts, which tells a refusal for want of a
// connection from a wait that ran out.
TEST_F(ProbeLink, RequestsWhileNotConnectedAnswerAtOnce) {
    TessikClient client(options());
    const std::function<std::string()> kRequests[] = {
        [&] { return client.requestFindElement("x", false, kGenerous); },
        [&] { return client.requestScreenText(kGenerous); },
        [&] { return client.requestScreenHTML(kGenerous); },
        [&] { return client.requestPerfSnapshot(kGenerous); },
        [&] { return client.requestAccessibilityAudit(kGenerous); },
        [&] { return client.requestWebViewConsole(std::nullopt, 10, kGenerous); },
        [&] { return client.requestTypeText("x", kGenerous); },
    };
    for (const auto& request : kRequests) EXPECT_EQ(request(), "Tessik not connected");
    // Kept out of the table because it returns a struct: the text, and an image that must be
    // absent here.
    EXPECT_EQ(client.requestScreenshot(kGenerous), (ScreenshotResult{"Tessik not connected", std::nullopt}));
    client.showOverlay("tap");
    // A connected client logs this line for each overlay it sends, as the last test checks; its
    // absence shows that the call stopped before that.
    EXPECT_FALSE(log_.containsStartingWith("[tessik] showOverlay"));
}

// One row of the table below: the fake answers `command` with `replyType` and `reply`, then `call`
// must return `expected`.
struct RequestCase {
    const char* name;
    const char* command;
    const char* replyType;
    std::string reply;
    std::function<std::string(TessikClient&)> call;
    std::string expected;
};

// All rows share one client and one connection, so their order matters for the checks after the
// loop.
TEST_F(ProbeLink, EveryRequestKindGetsItsReplyText) {
    auto probe = startProbe();
    auto client = connectedClient();
    const RequestCase kCases[] = {
        {"find element", "command.findElement", "response.findElement",
         R"({"screen":"Home","query":"Go","results":[{"label":"Go","type":"Button","x":1,"y":2,"width":3,"height":4,"centerX":2,"centerY":4,"isButton":true}]})",
         [](TessikClient& c) { return c.requestFindElement("Go", true, kGenerous); },
         "Screen: Home\nFound 1 match(es) for \"Go\":\n  Button \"Go\" at (1,2) 3x4 center=(2,4) [BUTTON]"},
        {"screen text", "command.screenText", "response.screenText", R"({"screen":"Home","lines":["Hello"]})",
         [](TessikClient& c) { return c.requestScreenText(kGenerous); }, "Screen: Home\nVisible text (1 items):\n  Hello"},
        {"screen HTML", "command.screenHTML", "response.screenHTML",
         R"({"screen":"Page","html":"<p>Hi</p>","elementCount":1})",
         [](TessikClient& c) { return c.requestScreenHTML(kGenerous); }, "<p>Hi</p>"},
        {"screen HTML of an empty page", "command.screenHTML", "response.screenHTML",
         R"({"screen":"Blank","html":"","elementCount":0})",
         [](TessikClient& c) { return c.requestScreenHTML(kGenerous); }, "No data"},
        {"performance", "command.perfSnapshot", "response.perfSnapshot",
         R"({"fps":60,"memoryMB":10,"avgFPS":59.5,"peakMemoryMB":12,"screen":"Perf"})",
         [](TessikClient& c) { return c.requestPerfSnapshot(kGenerous); },
         "Screen: Perf\nCurrent FPS: 60.0\nAverage FPS: 59.5\nMemory: 10.0 MB\nPeak Memory: 12.0 MB"},
        {"accessibility audit", "command.accessibilityAudit", "response.accessibilityAudit",
         R"({"screen":"Audit","issues":[],"issueCount":0})",
         [](TessikClient& c) { return c.requestAccessibilityAudit(kGenerous); },
         "Screen: Audit\nAccessibility Audit: PASS — No issues found"},
        {"web-view console", "command.getWebViewConsole", "response.webViewConsole", R"({"entries":[],"totalCount":0})",
         [](TessikClient& c) { return c.requestWebViewConsole("error", 20, kGenerous); },
         "No WebView console entries captured.\nNote: Console capture requires WKWebView instances in the app."},
        {"type text", "command.typeText", "response.typeText", R"({"success":true,"message":"Typed"})",
         [](TessikClient& c) { return c.requestTypeText("hello", kGenerous); }, "OK: Typed"},
        {"a reply that does not decode", "command.screenText", "response.screenText", R"({"screen":"Home"})",
         [](TessikClient& c) { return c.requestScreenText(kGenerous); }, "Screen text decode failed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Two rows reuse a command: screenHTML and screenText each come twice. The later answer
        // wins in FakeProbe, so each row gets its own reply, not the earlier one.
        probe->answer(c.command, c.replyType, c.reply);
        EXPECT_EQ(c.call(*client), c.expected);
    }
    // The console and type-text replies after the audit name no screen. The last row does name
    // Home, but without `lines` it does not decode, so it must leave "Audit" in place.
    EXPECT_EQ(client->currentScreen(), "Audit");  // the last reply that named a screen

    // The parameters travel as the command's payload.
    auto find = probe->waitForReceived("command.findElement", kShort);
    // The short wait is enough: the fake records a command before it replies, and the replies have
    // already come back. The assertion stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(find);
    EXPECT_EQ(stringFromBytes(find->payload), R"({"text":"Go","exact":true})");
    EXPECT_TRUE(find->requestId.has_value());
    auto console = probe->waitForReceived("command.getWebViewConsole", kShort);
    // Compared as parsed JSON, so the order of the keys does not matter here, unlike in the text
    // comparison for findElement above.
    EXPECT_EQ(json::parse(stringFromBytes(console->payload)).value(), json::parse(R"({"level":"error","limit":20})").value());
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.typeText", kShort)->payload), R"({"text":"hello"})");
    // A command without parameters travels with an empty payload, not with "{}".
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.screenText", kShort)->payload), "");
}

TEST_F(ProbeLink, ScreenshotCarriesItsImageOnlyWhenTheReplyDecodes) {
    auto probe = startProbe();
    auto client = connectedClient();
    // The size in the expected text is the length of the Base64 string: "AAAA" gives 4, though it
    // decodes to 3 bytes.
    probe->answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Shot","base64PNG":"AAAA"})");
    EXPECT_EQ(client->requestScreenshot(kGenerous),
              (ScreenshotResult{"Screen: Shot\nScreenshot captured (4 bytes base64)", "AAAA"}));
    // Replaces the answer above. Without base64PNG the reply does not decode, so the image must be
    // absent and the text must say so.
    probe->answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Shot"})");
    EXPECT_EQ(client->requestScreenshot(kGenerous), (ScreenshotResult{"Screenshot decode failed", std::nullopt}));
}

// No answers are registered, so the fake records each command and stays silent. Screen HTML is
// missing from the table because it falls back to another request when it times out; the next test
// covers that.
TEST_F(ProbeLink, SilentProbeGivesEachKindsTimeOutText) {
    auto probe = startProbe();
    auto client = connectedClient();
    struct Case {
        std::function<std::string()> call;
        std::string expected;
    };
    const Case kCases[] = {
        {[&] { return client->requestFindElement("x", false, kShort); }, "Find element timed out"},
        {[&] { return client->requestScreenText(kShort); }, "Screen text timed out"},
        {[&] { return client->requestPerfSnapshot(kShort); }, "Perf snapshot timed out"},
        {[&] { return client->requestAccessibilityAudit(kShort); }, "Accessibility audit timed out"},
        {[&] { return client->requestWebViewConsole(std::nullopt, 5, kShort); }, "WebView console request timed out"},
        {[&] { return client->requestTypeText("x", kShort); }, "Probe type_text timed out"},
        {[&] { return client->requestScreenshot(kShort).text; }, "Screenshot timed out"},
    };
    // The calls run one after another and each waits out its 150 ms, so the seven rows take a
    // little over a second.
    for (const auto& c : kCases) EXPECT_EQ(c.call(), c.expected);
    // Without a level the console command carries only its limit.
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.getWebViewConsole", kShort)->payload), R"({"limit":5})");
}

// Only screenText is given an answer. The HTML request therefore runs out, and the caller gets the
// text reply in its place rather than a time-out message.
TEST_F(ProbeLink, ScreenHtmlFallsBackToScreenText) {
    auto probe = startProbe();
    auto client = connectedClient();
    probe->answer("command.screenText", "response.screenText", R"({"screen":"Home","lines":["Fallback"]})");
    EXPECT_EQ(client->requestScreenHTML(kShort), "Screen: Home\nVisible text (1 items):\n  Fallback");
    // Only the start of the line is compared, because what follows it depends on the time-out.
    EXPECT_TRUE(log_.containsStartingWith("[tessik] screen_html timed out after "));
    // Shows that the HTML command really went out, and that the client did not go straight to the
    // text.
    EXPECT_TRUE(probe->waitForReceived("command.screenHTML", kShort));
}

// A reply that comes after its request gave up never answers the next request of its kind.
TEST_F(ProbeLink, LateReplyDoesNotAnswerTheNextRequest) {
    // The two rounds cover the two ways to recognise a stale reply: by its request id, or, when it
    // has none, by its arriving while no request waits.
    for (auto ids : {FakeProbe::RequestIds::Echo, FakeProbe::RequestIds::Omit}) {
        SCOPED_TRACE(ids == FakeProbe::RequestIds::Echo ? "tagged replies" : "untagged replies");
        auto probe = startProbe(ids);
        auto client = connectedClient();
        const std::string stale = R"({"screen":"Stale","lines":[]})";
        const std::string fresh = R"({"screen":"Fresh","lines":[]})";

        // Nothing answers this command, so the request gives up and leaves a command whose reply
        // can still be sent by hand.
        EXPECT_EQ(client->requestScreenText(kShort), "Screen text timed out");
        auto first = probe->waitForReceived("command.screenText", kShort);
        ASSERT_TRUE(first);
        auto late = [&] {
            probe->send("response.screenText", stale,
                        ids == FakeProbe::RequestIds::Echo ? first->requestId : std::nullopt);
        };
        if (ids == FakeProbe::RequestIds::Omit) {
            // Untagged, it can only be told apart when it arrives while nobody waits.
            auto seen = log_.count("[tessik] Received: responseScreenText");
            // log_ spans both rounds, so the line may already be there from the first; waiting for
            // one more than `seen` proves that the client has read this very reply. Starting the
            // second request earlier could let the untagged reply answer it.
            late();
            ASSERT_TRUE(log_.waitFor("[tessik] Received: responseScreenText", seen + 1));
        }

        // The request blocks until its reply comes, and this test sends that reply itself, so the
        // call needs a thread of its own.
        auto second = std::async(std::launch::async, [&] { return client->requestScreenText(kGenerous); });
        // Each round has a new probe that has already recorded the first command, so the second
        // one is number 2. Its arrival shows that the new request is under way before any reply is
        // sent.
        auto command = probe->waitForReceived("command.screenText", kGenerous, 2);
        ASSERT_TRUE(command);
        if (ids == FakeProbe::RequestIds::Echo) late();  // tagged: even while the next one waits
        // In the tagged round the stale reply went out just before on the same connection, so the
        // client meets it first; accepting it would give "Stale" below. send() attaches the id it
        // is passed, whatever RequestIds says, since that setting governs scripted answers only.
        probe->send("response.screenText", fresh, command->requestId);
        EXPECT_EQ(second.get(), "Screen: Fresh\nVisible text (0 items):");
        EXPECT_EQ(client->currentScreen(), "Fresh");
        // Ends the probe before its client, the reverse of what leaving the scope would do, and
        // takes its record out of the registry that both rounds share.
        probe.reset();
        client.reset();
    }
}

TEST_F(ProbeLink, EnvelopesOutsideTheKindSet) {
    auto probe = startProbe();
    auto client = connectedClient();
    // A kind the protocol module lacks, payload not Base64: logged and dropped, reading goes on.
    std::string body = R"({"type":"response.perfSnapshot","payload":"%%%","timestamp":1})";
    // The frame itself is well formed; only the body inside it is bad. The client can therefore
    // find the start of the next frame.
    auto frame = companion::encodeFrame(body);
    probe->sendBytes(*frame);
    // Frames of length zero carry nothing: each is logged and passed over.
    probe->sendBytes(std::string(8, '\0'));
    probe->send("event.log", jsonText(logEntry("after")));
    // Polls for up to five seconds. The log event was sent last on the same connection, so once it
    // shows up the broken frames before it have been dealt with, and the log checks below need no
    // wait.
    for (int i = 0; i < 500 && client->state().logEntries.empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(client->state().logEntries.size(), 1u);
    EXPECT_TRUE(log_.containsStartingWith(fmt::format("[tessik] Decode error ({} bytes): ", body.size())));
    // The eight zero bytes are read as two length fields of four bytes, each 0, hence two lines.
    EXPECT_EQ(log_.count("[tessik] Bad length: 0, skipping"), 2u);
    EXPECT_TRUE(client->isConnected());
}

// These calls return no reply to wait on, so the test learns from the fake's record that the
// commands arrived, and uses the generous wait for that.
TEST_F(ProbeLink, OverlayAndTypedCommandsGoOutWithoutWaiting) {
    auto probe = startProbe();
    auto client = connectedClient();
    client->showOverlay("tap");
    client->showOverlay("verify", "Login shown", true);
    Uuid environment = Uuid::random();
    client->sendCommand(companion::CompanionMessageType::commandSwitchEnvironment,
                        companion::SwitchEnvironmentCommand{environment});
    client->sendRawCommand("command.hideOverlay", json::Json::object());

    // A count of 2 picks the second overlay, the one with detail and result; the later call with
    // the default count picks the first, whose payload leaves out both unset fields.
    auto overlay = probe->waitForReceived("command.showOverlay", kGenerous, 2);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(stringFromBytes(overlay->payload), R"({"category":"verify","detail":"Login shown","passed":true})");
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.showOverlay", kShort)->payload), R"({"category":"tap"})");
    auto switched = probe->waitForReceived("command.switchEnvironment", kGenerous);
    ASSERT_TRUE(switched);
    // The doubled braces are fmt's escape for single ones, so the expected text is a plain JSON
    // object with the id in it.
    EXPECT_EQ(stringFromBytes(switched->payload), fmt::format(R"({{"environmentId":"{}"}})", environment.toString()));
    // An empty JSON object is sent as an empty payload, just like a command without parameters.
    EXPECT_EQ(probe->waitForReceived("command.hideOverlay", kGenerous)->payload, Bytes{});
    EXPECT_TRUE(log_.contains("[tessik] showOverlay: tap / -"));
    EXPECT_TRUE(log_.contains("[tessik] showOverlay: verify / Login shown"));
}

}  // namespace
}  // namespace tessik::client
