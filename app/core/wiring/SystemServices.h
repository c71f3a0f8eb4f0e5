#pragma once

// The composition root: what the core's models are given in the shipped application (the
// device services, the AI tool detector, TessikMCP's registration, the installers). Models
// know only their `Services` contracts; VarnelApp and the core's end-to-end tests build the
// production ones here, and overwrite the slots the window fills itself.

#include "core/canvas/AiToolMenu.h"
#include "core/canvas/CanvasModel.h"
#include "core/devices/Consent.h"
#include "core/drawers/SettingsDrawerModel.h"
#include "core/drawers/SetupChecklistModel.h"
#include "core/onboarding/OnboardingModel.h"
#include "core/platform/Executor.h"
#include "core/platform/Seams.h"
#include "core/platform/Worker.h"
#include "core/settings/ServiceSettings.h"
#include "core/settings/UserSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnel::SystemServices {

// `consent` is asked before an Android pre-warm downloads anything. The window gives the
// case saver, the alerts, the frame decoder and the application icon.
CanvasModel::Services canvas(Executor& executor, Worker& worker, AppState& state, UserSettings& settings,
                             const ServiceSettings& serviceSettings, Devices::Consent consent);

// The tool detector's installMCP (which takes its turn with other installs) and detection.
AiToolMenu::Services aiToolMenu(UserSettings& settings, Executor& executor, Worker& worker);

// The detector, TessikMCP's health checks, the Claude Code look-up and the shell runner.
SettingsDrawerModel::Services settingsDrawer(
    Executor& executor, Worker& worker, UserSettings& settings, AppEvents& events,
    const ServiceSettings& serviceSettings, RunSounds* sounds, std::shared_ptr<Clipboard> clipboard,
    std::shared_ptr<UrlOpener> urlOpener,
    std::function<void(std::function<void(std::optional<std::string>)>)> chooseFolder);

// The simulator boot, the command-line tools install and the `xcode-select` look-up.
SetupChecklistModel::Services setupChecklist(Executor& executor, Worker& worker, AppState& state,
                                             UserSettings& settings, FixFlow& fix);

// The device services, the detector, the probe staging and the installers.
OnboardingModel::Services onboarding(Executor& executor, Worker& worker, UserSettings& settings,
                                     const ServiceSettings& serviceSettings, Devices::Consent consent,
                                     std::function<void(const std::string&)> track,
                                     std::shared_ptr<UrlOpener> urlOpener, std::shared_ptr<Clipboard> clipboard);

}  // namespace varnel::SystemServices
