#include "core/platform/Seams.h"

#include "common/Process.h"

#include <cstdlib>

namespace varnel {

tessik::Result<void> CodesignSigner::signAdHoc(const std::filesystem::path& binary) {
    const char* path = std::getenv("PATH");
    if (!tessik::findExecutable("codesign", path ? path : "")) return {};
    tessik::ProcessRequest request;
    request.arguments = {"codesign", "--force", "--sign", "-", binary.string()};
    request.errorStream = tessik::ErrorStream::MergedIntoOutput;
    request.timeout = std::chrono::seconds(30);
    auto result = tessik::runProcess(request);
    if (!result) return result.error();
    if (!result->succeeded()) return tessik::Error{"codesign", result->standardOutput};
    return {};
}

}  // namespace varnel
