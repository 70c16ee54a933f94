/*
 * Turns the selected sensor's type and fibre mode into a channel id, reading both under
 * SharedValues as one pair.
 */
#include "ModuleState.h"

namespace probedrive {

std::int16_t ModuleState::SelectedSensorChannel() const {
    std::lock_guard<std::mutex> lock(SharedValues);
    switch (SelectedSensorType) {
        case SensorDetector: return SelectedSensorMode == SingleMode ? 3 : 6;
        case SensorMonitor: return SelectedSensorMode == SingleMode ? 4 : 7;
        default: return 1;
    }
}

}  // namespace probedrive
