#include "core/canvas/SaveName.h"

#include <algorithm>

namespace varnel::SaveName {

namespace {

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char each) { return each == ' ' || each == '\t'; });
}

// The folder as the panel shows it: "Reports/../Library/" is ".../Library".
Choice intoFolder(const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    return {Choice::Kind::folder, normal.has_filename() ? normal : normal.parent_path()};
}

}  // namespace

std::filesystem::path withSuffix(std::filesystem::path path, std::string_view suffix) {
    if (suffix.empty()) return path;
    auto const extension = "." + std::string(suffix);
    if (path.extension() != extension) path += extension;
    return path;
}

Choice choose(const std::filesystem::path& folder, std::string_view typed, std::string_view suffix) {
    if (isBlank(typed)) return {};
    // An absolute name stands alone; a relative one is in the folder shown.
    auto const named = folder / std::filesystem::path(typed);
    std::error_code error;
    if (std::filesystem::is_directory(named, error)) return intoFolder(named);
    // "Reports/" names a folder, never a file: "Reports/.md" would be a file without a name.
    if (typed.back() == '/') return {};
    auto const file = withSuffix(named, suffix);
    if (std::filesystem::is_directory(file, error)) return intoFolder(file);
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return {Choice::Kind::existingFile, file};
    return {Choice::Kind::file, file};
}

Alert replaceQuestion(const std::filesystem::path& path) {
    Alert question{Alert::Style::informational,
                   "\u201C" + path.filename().string() + "\u201D already exists. Do you want to replace it?",
                   "A file with the same name already exists in " + path.parent_path().string() +
                       ". Replacing it will overwrite its current contents.",
                   {"Cancel", "Replace"}};
    question.cancelButton = kCancelReplace;
    return question;
}

}  // namespace varnel::SaveName
