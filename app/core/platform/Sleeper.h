#pragma once

// Waits that later operations make between steps (boot polling, retries), behind one seam
// so tests record them instead of sleeping (varnel/testing/RecordingSeams.h).

#include <chrono>
#include <vector>

namespace varnel {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class RealSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds duration) override;
};

}  // namespace varnel
