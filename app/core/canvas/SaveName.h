#pragma once

// What a name typed into the save panel asks for, read as a desktop save panel reads it: from
// the folder the panel shows, a relative name (folders before it or not) lies in that folder
// and an absolute one where it says; a blank name, or one ending in "/", names no file; the
// name of a folder goes into that folder. A file that is there already is not replaced
// before the user says so.

#include "core/shell/ShellPorts.h"

#include <filesystem>
#include <string_view>

namespace varnel::SaveName {

struct Choice {
    enum class Kind {
        none,          // nothing named: the panel stays as it is
        folder,        // the panel goes into `path`
        file,          // `path` is written (its folder may be missing, the write says so)
        existingFile,  // `path` is there: written only once the user agrees to replace it
    };
    Kind kind = Kind::none;
    std::filesystem::path path;

    bool operator==(const Choice&) const = default;
};

// `typed` as seen from `folder`; a file's name without `suffix` ("md", empty: none) gets it.
Choice choose(const std::filesystem::path& folder, std::string_view typed, std::string_view suffix);

// `path` with ".<suffix>" added unless its name ends so already.
std::filesystem::path withSuffix(std::filesystem::path path, std::string_view suffix);

inline constexpr std::size_t kCancelReplace = 0;
inline constexpr std::size_t kReplace = 1;
// Asked before `path` is replaced. Cancel is the default, as a desktop panel has it: Return
// keeps the file; Escape cancels too.
Alert replaceQuestion(const std::filesystem::path& path);

}  // namespace varnel::SaveName
