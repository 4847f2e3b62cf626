// Fuse bytes set around the chip erase, by loader generation.
#pragma once

namespace qrd {

class CDeviceLink;

// Each returns 1 when every fuse byte of the step reads back as wanted; 0 with the port
// closed otherwise.
int SetFusesBeforeErase(CDeviceLink& link);
int SetFusesAfterErase(CDeviceLink& link);

}  // namespace qrd
