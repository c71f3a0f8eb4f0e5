#include "core/agent/DevicePreparation.h"

namespace varnel {

ModeDevicePreparation::ModeDevicePreparation(DevicePreparationOptions options) : options_(std::move(options)) {}

ModeDevicePreparation::~ModeDevicePreparation() = default;

void ModeDevicePreparation::prepare(const TestConfig&, PreparedRun&, const ItemCallback&) {}

}  // namespace varnel
