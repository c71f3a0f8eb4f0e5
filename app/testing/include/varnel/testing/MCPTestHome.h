#pragma once

// A tool home with an empty bundle folder (VARNEL_BUNDLE_DIR) so only the executables a
// test puts there count, and the fake agent as `claude`.

#include "varnel/testing/ToolHome.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace varnel::testing {

class MCPTestHome {
public:
    MCPTestHome() { std::filesystem::create_directories(bundle()); }

    std::filesystem::path bundle() const { return tools.home() / "bundle"; }

    // An executable TessikMCP at `path` (in the bundle by default).
    std::string installServer(std::filesystem::path path = {}) {
        if (path.empty()) path = bundle() / "TessikMCP";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        return path.string();
    }

    Environment environment() const {
        auto variables = tools.environment();
        variables["VARNEL_BUNDLE_DIR"] = bundle().string();
        return variables;
    }

    ToolHome tools;
    ScopedEnvironment scoped{environment()};
};

}  // namespace varnel::testing
