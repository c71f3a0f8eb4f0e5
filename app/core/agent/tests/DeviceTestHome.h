#pragma once

// What the device preparation and pre-warm tests share: the identifiers they use and a
// temporary home with stub tools, its temporary folder (TESSIK_TMP_DIR) and an empty
// bundle folder, so no probe or TessikMCP of the build is found by accident.

#include "varnel/testing/ToolHome.h"

#include <filesystem>

namespace varnel::testing {

inline constexpr char kTestUdid[] = "0A1B2C3D-0000-4000-8000-00000000AB01";
inline constexpr char kTestSecondUdid[] = "0A1B2C3D-0000-4000-8000-00000000AB02";
inline constexpr char kTestBundle[] = "com.example.shop";
inline constexpr char kTestSerial[] = "emulator-5554";
inline constexpr char kTestIOSRuntime[] = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";

struct DeviceTestHome {
    DeviceTestHome() {
        std::filesystem::create_directories(tmp());
        std::filesystem::create_directories(bundle());
    }
    std::filesystem::path tmp() const { return tools.home() / "tmp"; }
    std::filesystem::path bundle() const { return tools.home() / "bundle"; }
    std::filesystem::path staged() const { return tmp() / "TessikProbe.dylib"; }

    ToolHome tools;
    ScopedEnvironment environment{[this] {
        auto variables = tools.environment();
        variables["VARNEL_BUNDLE_DIR"] = bundle().string();
        return variables;
    }()};
};

}  // namespace varnel::testing
