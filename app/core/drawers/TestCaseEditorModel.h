#pragma once

// The test-case editor without Qt: a working copy of one saved case, edited field by field,
// handed to the opener's onSave by Save (once) and dropped by Cancel. It never writes
// storage itself. Main thread.

#include "core/model/LibraryRecords.h"
#include "core/platform/Signal.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// The optional-text binding of the Figma address and the playbook: an absent field reads
// as "", and writing "" makes it absent; any other text is kept exactly as typed.
std::string optionalText(const std::optional<std::string>& field);
std::optional<std::string> fromOptionalText(std::string text);

// A typed tag as stored: spaces and tabs trimmed at both ends (line breaks kept), lower case.
std::string normalizedTag(std::string_view typed);

class TestCaseEditorModel {
public:
    using OnSave = std::function<void(const SavedTestCase&)>;

    TestCaseEditorModel(std::string title, SavedTestCase testCase, OnSave onSave);

    const std::string& title() const { return title_; }
    // The working copy.
    const SavedTestCase& testCase() const { return testCase_; }

    void setName(std::string name);
    void setPrompt(std::string prompt);
    std::string figmaText() const { return optionalText(testCase_.figmaUrl); }
    void setFigmaText(std::string text);
    std::string playbookText() const { return optionalText(testCase_.playbook); }
    void setPlaybookText(std::string text);

    const std::string& tagInput() const { return tagInput_; }
    void setTagInput(std::string text);
    // Return in the tag field: appends the normalized input unless empty or already there
    // (exact comparison); the field is emptied either way.
    void addTag();
    // The chip's button: removes every tag equal to `tag`.
    void removeTag(const std::string& tag);

    // "<n> clean steps saved" while the case has a recorded flow.
    std::optional<std::string> recordedFlowText() const;

    // Both the name and the prompt hold more than white space: the library's loader drops
    // other cases, so they would vanish at the next start.
    bool canSave() const;
    // Adds the tag still in the tag field (as Return does), hands the copy to onSave and
    // closes; false when Save is off or the editor is closed.
    bool save();
    // Closes without calling onSave.
    void cancel();
    bool isClosed() const { return closed_; }

    // Told after every change of the copy, the tag field or the closed state.
    Signal<> changed;

private:
    std::string title_;
    SavedTestCase testCase_;
    OnSave onSave_;
    std::string tagInput_;
    bool closed_ = false;
};

}  // namespace varnel
