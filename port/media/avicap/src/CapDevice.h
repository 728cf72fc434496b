// The device under a capture window: a V4L2 node or a replay device, both
// driven through V4L2 ioctls, so libv4lconvert and the streaming code are
// the same for both.
//
// Threads: a device is used by one capture window; its stream thread calls
// WaitFrame/Dequeue/Queue while the GUI thread may call Ioctl for controls
// (V4L2 allows that; the replay device locks).
#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qncap {

class CapDevice {
public:
    virtual ~CapDevice() = default;
    // errno-style: 0 or -1 with errno set, as ioctl(2).
    virtual int Ioctl(unsigned long request, void* arg) = 0;
    // The descriptor libv4lconvert is created with.
    virtual int Fd() const = 0;
    // The memory of buffer index (after REQBUFS/QUERYBUF), null on failure.
    virtual void* Map(unsigned index, std::size_t length, std::size_t offset) = 0;
    virtual void Unmap(void* address, std::size_t length) = 0;
    // 1 a frame is ready, 0 time-out, -1 failure (errno).
    virtual int WaitFrame(int milliseconds) = 0;
    // Wakes a WaitFrame in progress (stop).
    virtual void Wake() = 0;
    // False: the 24-bit request is refused even when it could be converted.
    virtual bool Converts() const { return true; }
};

struct DeviceEntry {
    int index = -1;            // 0 to 9
    std::string name;          // shown by capGetDriverDescription
    std::string version;
    std::string path;          // V4L2 node, or the replay file
    std::string options;       // replay options
    bool replay = false;
};

// The devices by index; rescanned by QnCapRescanDevices.
std::vector<DeviceEntry> Devices();
bool FindDevice(int index, DeviceEntry* entry);
// Opens a device; null with errno and a reason when it cannot be used.
std::unique_ptr<CapDevice> OpenDevice(const DeviceEntry& entry, std::string* reason);
std::unique_ptr<CapDevice> OpenReplayDevice(const DeviceEntry& entry, std::string* reason);

} // namespace qncap
