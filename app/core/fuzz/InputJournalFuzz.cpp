// The simulator's input journal as the flow recorder's step source reads it: whole lines
// only, bad and overlong ones skipped.
#include "core/devices/StepSource.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto journal =
        std::filesystem::temp_directory_path() / ("varnel-fuzz-journal-" + std::to_string(::getpid()) + ".jsonl");
    std::filesystem::remove(journal);
    varnel::SimulatorStepSource source(journal);
    source.start();
    {
        std::ofstream out(journal, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int polls = 0; polls < 4; ++polls)
        for (const auto& step : source.poll()) (void)step.action.size();
    return 0;
}
