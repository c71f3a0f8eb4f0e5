#include "common/ErrorLine.h"

#include "common/QuotedText.h"

#include <unistd.h>

namespace tessik {

void writeErrorLine(std::string_view line) {
    auto text = withControlsEscaped(line);
    text += '\n';
    // A failed or partial write of a diagnostic line is not retried.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace tessik
