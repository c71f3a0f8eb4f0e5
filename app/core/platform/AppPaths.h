#pragma once

// The application's fixed places. Tests move them all with HOME, XDG_CONFIG_HOME,
// TESSIK_TMP_DIR and VARNEL_BUNDLE_DIR.

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::AppPaths {

// The HOME variable (empty when unset).
std::filesystem::path home();
// ~/.varnel: the application's working files.
std::filesystem::path varnelDir();
// Makes `folder` the user's alone: created 0700 with its missing parents, and, inside
// ~/.varnel or configDir(), narrowed to 0700 from that folder down when an earlier version
// left it open to others (they hold every plan, result and key). Folders of another account,
// and links, are left as they are. Whether `folder` is a folder afterwards.
bool makeAppFolder(const std::filesystem::path& folder);
// /tmp, or TESSIK_TMP_DIR.
std::filesystem::path tmpDir();
// $XDG_CONFIG_HOME/varnel (~/.config/varnel without it): the settings and secrets files.
std::filesystem::path configDir();
// The folders the application saves its own files in. Each saver takes its folder from one of
// these, and ownFolders() lists them all, so the start-up clean-up walks every one.
// ~/.varnel/run: the agent's working folder when no project is chosen, the programs' marks.
std::filesystem::path runDir();
// ~/.varnel/nav-paths: the learned navigation paths.
std::filesystem::path navPathsDir();
// <varnelDir>/apps/<bundleId>: the test library of one app under test, once it is chosen.
std::filesystem::path appLibraryDir(const std::filesystem::path& varnelDir, const std::string& bundleId);
// ~/.varnel, runDir(), navPathsDir(), each app's library folder there is, and configDir().
std::vector<std::filesystem::path> ownFolders();
// The folder the application ships its executables and resources in: VARNEL_BUNDLE_DIR
// when set, else the folder of the running executable.
std::filesystem::path bundleDir();

}  // namespace varnel::AppPaths
