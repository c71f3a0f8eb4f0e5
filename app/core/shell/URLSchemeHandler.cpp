/*
 * Turns the text of a link into a plan request for the handover. handleURL() filters by scheme and
 * holds the text until setReady(); route() parses it again and chooses by host. A run link is
 * submitted within the same call, while a diff link first has its plan written on the worker.
 */
#include "core/shell/URLSchemeHandler.h"

#include "core/platform/ConsoleLine.h"
#include "core/shell/VarnelURL.h"

#include <filesystem>

namespace varnel {

URLSchemeHandler::URLSchemeHandler(Services services) : services_(std::move(services)) {}

URLSchemeHandler::~URLSchemeHandler() { lifetime_.end(); }

void URLSchemeHandler::handleURL(std::string_view text) {
    auto url = parseVarnelURL(text);
    if (!url || url->scheme != kScheme) return;
    if (!ready_) {
        // A 17th link pushes out the first, so the newest 16 are kept.
        if (queued_.size() == kMaxQueued) {
            printLine(services_.log, "[Varnel] Too many links before the start-up finished; the oldest is dropped");
            queued_.pop_front();
        }
        queued_.emplace_back(text);
        return;
    }
    route(std::string(text));
}

void URLSchemeHandler::setReady() {
    if (ready_) return;
    ready_ = true;
    while (!queued_.empty()) {
        // Taken off the queue before it is routed, so the queue is consistent if routing leads
        // back here. ready_ is already set, so a link arriving meanwhile is routed at once, ahead
        // of those still queued.
        std::string text = std::move(queued_.front());
        queued_.pop_front();
        route(text);
    }
}

void URLSchemeHandler::route(const std::string& text) {
    auto url = parseVarnelURL(text);
    if (!url) return;
    services_.app.activate();
    const auto& query = url->query;
    auto autorun = [&] {
        auto found = query.find("autorun");
        return found != query.end() && found->second == "1";
    };
    if (url->host == "run") {
        PlanRequest request{RequestSource::url, text, std::nullopt, std::nullopt, autorun()};
        // When the second decoding gives nothing, the prompt is used as parsed; without a prompt
        // the request carries no plan.
        if (auto prompt = query.find("prompt"); prompt != query.end())
            request.plan = percentDecoded(prompt->second).value_or(prompt->second);
        if (auto figma = query.find("figma"); figma != query.end()) request.figmaUrl = figma->second;
        services_.handover.submit(std::move(request));
    } else if (url->host == "diff") {
        routeDiff(text, query);
    }
}

void URLSchemeHandler::routeDiff(const std::string& text, const std::map<std::string, std::string>& query) {
    const std::string& projectPath = services_.settings.projectPath();
    auto path = query.find("path");
    // A link without a path means the project itself; with no project set either, there is nothing
    // to read.
    std::string folder = path != query.end() ? path->second : projectPath;
    if (folder.empty()) return;
    if (!isInsideProject(folder, projectPath)) {
        printLine(services_.log, "[Varnel] A diff link named ", folder,
                  ", which is not the project folder or inside it; nothing was read");
        return;
    }
    bool autorun = query.count("autorun") && query.at("autorun") == "1";
    auto alive = lifetime_.guard();
    auto planner = services_.diffPlanner;
    // The work holds copies of the planner and the folder, so it can outlive this object. No plan
    // means that nothing is submitted.
    runInBackground(
        services_.worker, services_.executor, [planner, folder] { return planner ? planner(folder) : std::nullopt; },
        [this, alive, text, autorun](std::optional<std::string> plan) {
            if (!alive || !plan) return;
            services_.handover.submit({RequestSource::url, text, std::move(plan), std::nullopt, autorun});
        });
}

bool URLSchemeHandler::isInsideProject(const std::string& folder, const std::string& projectPath) {
    namespace fs = std::filesystem;
    if (folder.empty() || projectPath.empty()) return false;
    fs::path candidate(folder);
    fs::path project(projectPath);
    // A relative path would depend on the directory the process happens to run in.
    if (!candidate.is_absolute() || !project.is_absolute()) return false;
    std::error_code error;
    // The weak form also accepts a path whose last parts do not exist. An error in resolving
    // either path counts as outside.
    fs::path resolvedProject = fs::weakly_canonical(project, error);
    if (error) return false;
    fs::path resolvedFolder = fs::weakly_canonical(candidate, error);
    if (error) return false;
    // Compared element by element, not as text: for the project /home/u/app, /home/u/app/src
    // matches to the project's end and is inside, while /home/u/app2 differs at the last element
    // and is not.
    auto [projectEnd, folderAt] = std::mismatch(resolvedProject.begin(), resolvedProject.end(), resolvedFolder.begin(),
                                                resolvedFolder.end());
    // A trailing separator leaves an empty last element.
    return projectEnd == resolvedProject.end() || (std::next(projectEnd) == resolvedProject.end() && projectEnd->empty());
}

}  // namespace varnel
