#pragma once

// The user interface's own QML files (not the tests'), for checks that read them as text.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace varnel::ui::testing {

inline std::filesystem::path uiSourceDir()
{
    return std::filesystem::weakly_canonical(VARNEL_UI_SOURCE_DIR);
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct QmlSource {
    std::filesystem::path file;
    std::string text;
};

inline std::vector<std::filesystem::path> qmlSources()
{
    std::filesystem::path const root = uiSourceDir();
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".qml" && !std::filesystem::relative(entry.path(), root).string().starts_with("tests/"))
            files.push_back(entry.path());
    return files;
}

// Each QML file with its text, for checks of what a view may not say.
inline std::vector<QmlSource> qmlSourceTexts()
{
    std::vector<QmlSource> sources;
    for (auto const& file : qmlSources())
        sources.push_back({file, readFile(file)});
    return sources;
}

}  // namespace varnel::ui::testing
