#pragma once

// What the agent is told to print and what the application reads back out of its text.
// `kReportSection` is the system prompt's section that asks for all of it, word for word;
// every reader takes its marker from here.

#include <string_view>

namespace varnel::AgentOutputProtocol {

// Step prefixes asked for by the prompt's output style, read by the live test cases.
inline constexpr std::string_view kStepMarker = "[STEP]";
inline constexpr std::string_view kActionMarker = "[ACTION]";
inline constexpr std::string_view kPassMarker = "[PASS] ✅";
inline constexpr std::string_view kFailMarker = "[FAIL] ❌";
inline constexpr std::string_view kBugMarker = "[BUG]";

// Machine-readable blocks: the report decoder, the clean-path extraction, the lessons store
// and the navigation-path store.
inline constexpr std::string_view kReportJSONMarker = "REPORT_JSON:";
inline constexpr std::string_view kCleanPathMarker = "CLEAN_PATH:";
inline constexpr std::string_view kLessonsJSONMarker = "LESSONS_JSON:";
inline constexpr std::string_view kLessonsMaintenanceMarker = "LESSONS_MAINTENANCE:";
inline constexpr std::string_view kNavigationPathMarker = "NAVIGATION_PATH:";
// Never asked for, still accepted by the lessons store.
inline constexpr std::string_view kPruneLessonsMarker = "PRUNE_LESSONS:";

// The section "test cases and final report", 70 lines without a final line feed.
inline constexpr std::string_view kReportSection = R"protocol(### 6.5 PARSE TEST CASES
Before starting, parse the test plan into numbered test cases. Output immediately:
**Test Cases:** TC1: ..., TC2: ..., TC3: ...

### 7. FINAL REPORT
After ALL test cases, output a clean, organized report. Use this exact structure:

**RESULT: PASS (X/Y)** or **RESULT: FAIL (X/Y)**

✅ TC1: <one line>
❌ TC2: Expected X | Actual Y
✅ TC3: <one line>

**Bugs** (ONLY if failures — keep it short)
🐛 BUG-1: <title> [Severity] — Expected: X | Actual: Y | Repro: step→step→step

Keep the report SHORT. One line per TC. One line per bug. No verbose explanations.
Do NOT include API Evidence, Recommendations, or Figma Comparison unless explicitly asked.

**Machine-readable JSON** (MANDATORY — include exactly once at the end)
After the human-readable markdown report above, output a single JSON block so Varnel's UI can display structured results:
```
REPORT_JSON:{"status":"pass","summary":"<1-line summary>","steps":[{"description":"TC1: Open Contacts","status":"pass","details":null},{"description":"TC2: Verify 3 contacts","status":"fail","details":"Expected 3, got 6"}],"bugs":[{"title":"Incorrect contact count","severity":"medium","description":"Expected 3 contacts, found 6","file":null,"line":null}]}
```
Rules for REPORT_JSON:
- Status: "pass" if every TC passed, "fail" if any failed.
- `steps[].status`: one of "pass", "fail", "skip", "warn".
- `bugs`: array of bug objects — ONLY include when TCs failed. Empty array [] if no bugs.
- `severity`: one of "critical", "high", "medium", "low".
- Output must be a SINGLE LINE after `REPORT_JSON:` (no linebreaks inside the JSON). One valid JSON object.
- Do NOT wrap REPORT_JSON inside ``` code blocks — emit it as a plain line.
- The `bugs.length` MUST match the number of 🐛 BUG-N entries in the markdown above.

**Navigation Path** (ALWAYS include)
```
CLEAN_PATH:
1. tap(195,283) [Home]
2. tap(289,515) [Search Route]
3. tap(301,611) [Booking Type]
```
This is saved for future replay — only include taps that WORKED.

**Lessons Learned** (ALWAYS include if you discovered something new about the APP)
If you encountered a problem and found a workaround, output as JSON:
```
LESSONS_JSON:["UISwitch: tap() doesn't work, use touch(x:y:down:1,up:1) instead","More tab: label tap fails, use coordinates (352,789)","Rewards screen: scroll needed to see full grid"]
```
Rules:
- ONLY app-specific lessons (UI quirks, navigation tricks, element workarounds)
- NOT infrastructure issues (Tessik disconnected, tools unavailable, timeouts)
- NOT test results (pass/fail outcomes are in the report, not lessons)
- Keep each lesson short — one line, actionable
These are saved and injected into future tests so you don't repeat mistakes.

**Review & Maintain Lessons** — if LESSONS FROM PREVIOUS TESTS are provided above, review them during your test run:
1. If a lesson is WRONG (you tried the workaround and it's no longer needed, or the element/behavior changed):
   → Mark it for removal
2. If two lessons CONTRADICT each other:
   → Keep the one that matches current behavior, remove the other
3. If a lesson is too verbose or can be combined with another:
   → Replace both with a single concise summary

Output a lessons maintenance block at the end of your report:
```
LESSONS_MAINTENANCE:
Remove: ["exact text of stale lesson 1", "exact text of contradicting lesson"]
Why: Brief reason for each removal (e.g. "button now works with tap()", "screen was redesigned")
Replace: {"old lesson text": "new concise version"}
```
Only include this block if you found issues. This helps keep lessons accurate over time.)protocol";

}  // namespace varnel::AgentOutputProtocol
