/*
 * Edits a private copy of a saved test case and hands it over once on save. Each setter compares
 * first and emits `changed` only for a real difference, so a view that writes back the value it
 * was just told causes no endless round of signals. Save and cancel both set `closed_`, after
 * which neither does anything more.
 */
#include "core/drawers/TestCaseEditorModel.h"

#include "common/Text.h"


#include <algorithm>

namespace varnel {

std::string optionalText(const std::optional<std::string>& field) { return field.value_or(""); }

std::optional<std::string> fromOptionalText(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::string normalizedTag(std::string_view typed) {
    // Unicode's lower case without regard to language, so "ÉCRAN" and "écran" are one tag.
    return tessik::lowercased(tessik::trimmedSpacesAndTabs(typed));
}

TestCaseEditorModel::TestCaseEditorModel(std::string title, SavedTestCase testCase, OnSave onSave)
    : title_(std::move(title)), testCase_(std::move(testCase)), onSave_(std::move(onSave)) {}

void TestCaseEditorModel::setName(std::string name) {
    if (name == testCase_.name) return;
    testCase_.name = std::move(name);
    changed.emit();
}

void TestCaseEditorModel::setPrompt(std::string prompt) {
    if (prompt == testCase_.prompt) return;
    testCase_.prompt = std::move(prompt);
    changed.emit();
}

void TestCaseEditorModel::setFigmaText(std::string text) {
    auto value = fromOptionalText(std::move(text));
    // Compared after the conversion, so writing "" to an absent field is no change.
    if (value == testCase_.figmaUrl) return;
    testCase_.figmaUrl = std::move(value);
    changed.emit();
}

void TestCaseEditorModel::setPlaybookText(std::string text) {
    auto value = fromOptionalText(std::move(text));
    if (value == testCase_.playbook) return;
    testCase_.playbook = std::move(value);
    changed.emit();
}

void TestCaseEditorModel::setTagInput(std::string text) {
    if (text == tagInput_) return;
    tagInput_ = std::move(text);
    changed.emit();
}

void TestCaseEditorModel::addTag() {
    auto tag = normalizedTag(tagInput_);
    auto& tags = testCase_.tags;
    // With "login" already there, typing " Login " adds nothing, because the input is normalized
    // before the comparison.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
    tagInput_.clear();
    changed.emit();
}

void TestCaseEditorModel::removeTag(const std::string& tag) {
    auto& tags = testCase_.tags;
    auto end = std::remove(tags.begin(), tags.end(), tag);
    // `std::remove` returns the old end when nothing matched, and then no signal is sent.
    if (end == tags.end()) return;
    tags.erase(end, tags.end());
    changed.emit();
}

std::optional<std::string> TestCaseEditorModel::recordedFlowText() const {
    if (!testCase_.recordedFlow) return std::nullopt;
    return std::to_string(testCase_.recordedFlow->steps.size()) + " clean steps saved";
}

bool TestCaseEditorModel::canSave() const {
    // Trimming serves the test only; the name and prompt are saved with their outer white space.
    return !tessik::trimmed(testCase_.name).empty() && !tessik::trimmed(testCase_.prompt).empty();
}

bool TestCaseEditorModel::save() {
    if (closed_ || !canSave()) return false;
    // A tag typed and not yet added with Return was meant as much as the chips: it goes too.
    if (!tagInput_.empty()) addTag();
    // Set before the callback, so a `save` or `cancel` called from inside `onSave_` finds the
    // editor closed and `onSave_` cannot run twice.
    closed_ = true;
    if (onSave_) onSave_(testCase_);
    changed.emit();
    return true;
}

void TestCaseEditorModel::cancel() {
    if (closed_) return;
    closed_ = true;
    changed.emit();
}

}  // namespace varnel
