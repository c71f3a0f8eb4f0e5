// Every symbol the views name must exist in our icon set: `icons/names.txt` lists the
// names the views use, and every QML file under app/ui is scanned for the names it hands to
// an icon (`icon:`, `iconName:`, `name:` of an Icon, or a DS status icon).
#include "QmlSources.h"

#include "core/feed/FeedRowText.h"
#include "core/feed/ToolGroupText.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using varnel::ui::testing::readFile;

fs::path const kUiDir = varnel::ui::testing::uiSourceDir();

std::set<std::string> iconSet()
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(kUiDir / "icons"))
        if (entry.path().extension() == ".svg")
            names.insert(entry.path().stem().string());
    return names;
}

// The names of `icons/names.txt`, one a line; "#" starts a comment line.
std::set<std::string> listedNames()
{
    std::istringstream lines(readFile(kUiDir / "icons" / "names.txt"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    return names;
}

struct Use {
    fs::path file;
    std::string name;
};

std::vector<Use> namesUsedInViews()
{
    std::regex const literal(R"(\b(icon|iconName|name)\s*:\s*([^\n;]*))");
    std::regex const quoted(R"re("([a-z][a-z0-9]*(\.[a-z0-9]+)*)")re");
    std::vector<Use> uses;
    for (fs::path const& file : varnel::ui::testing::qmlSources()) {
        std::string const text = readFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
            std::string const value = (*it)[2];
            // `name:` only counts inside an Icon; elsewhere it is a person's or a case's name.
            if ((*it)[1] == "name") {
                auto const before = text.rfind('{', static_cast<std::size_t>(it->position()));
                auto const typeStart = text.rfind('\n', before);
                if (before == std::string::npos || text.substr(typeStart + 1, before - typeStart).find("Icon") == std::string::npos)
                    continue;
            }
            for (auto q = std::sregex_iterator(value.begin(), value.end(), quoted); q != std::sregex_iterator(); ++q)
                uses.push_back({file, (*q)[1]});
        }
    }
    return uses;
}

TEST(IconCoverage, EveryListedSymbolHasAnIcon)
{
    auto const icons = iconSet();
    auto const listed = listedNames();
    ASSERT_GE(listed.size(), 90U) << "icons/names.txt";
    for (auto const& name : listed)
        EXPECT_TRUE(icons.count(name)) << "missing icons/" << name << ".svg";
    for (auto const& name : icons)
        EXPECT_TRUE(listed.count(name)) << name << ".svg is not listed in icons/names.txt";
}

TEST(IconCoverage, EverySymbolAViewNamesExists)
{
    auto const icons = iconSet();
    auto const uses = namesUsedInViews();
    EXPECT_FALSE(uses.empty());
    for (auto const& use : uses)
        EXPECT_TRUE(icons.count(use.name)) << use.file << " names the symbol \"" << use.name << "\", which the set lacks";
}

TEST(IconCoverage, StatusSymbolsExist)
{
    auto const icons = iconSet();
    for (char const* name : {"circle", "checkmark", "xmark", "minus", "circle.dotted", "checkmark.circle.fill",
             "xmark.circle.fill", "exclamationmark.circle.fill", "chevron.right"})
        EXPECT_TRUE(icons.count(name)) << name;
}

// A drawing the SVG reader refuses (a repeated attribute is enough) shows as nothing.
TEST(IconCoverage, EveryIconIsAValidDrawing)
{
    for (auto const& name : iconSet()) {
        QSvgRenderer renderer(QString::fromStdString((kUiDir / "icons" / (name + ".svg")).string()));
        EXPECT_TRUE(renderer.isValid()) << name << ".svg";
    }
}

// The feed's rules name symbols too; each must be in the set.
TEST(IconCoverage, TheFeedsSymbolsExist)
{
    using varnel::FeedItem;
    using varnel::FeedItemType;
    auto const icons = iconSet();
    std::vector<std::string> names;
    for (char const* title : {"warm", "launch", "session", "setting", "simulator", "other"})
        names.push_back(varnel::SetupText::iconForSetup(title));
    for (auto type : {FeedItemType::setup, FeedItemType::thinking, FeedItemType::agentText, FeedItemType::toolCall,
             FeedItemType::toolResult, FeedItemType::screenshot, FeedItemType::error, FeedItemType::complete})
        names.push_back(varnel::AgentRowText::lookFor(type).symbol);
    for (char const* call : {"Tessik", "Figma", "screenshot", "tap", "ToolSearch", "other"}) {
        FeedItem item(FeedItemType::toolCall, call);
        names.push_back(varnel::ToolGroupText::provider(std::span(&item, 1), varnel::ToolGroupText::GroupState::working).icon);
    }
    for (auto const& name : names)
        EXPECT_TRUE(icons.count(name)) << name;
}

}  // namespace
