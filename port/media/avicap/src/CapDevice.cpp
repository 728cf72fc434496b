/*
 * Finds the capture devices and opens them. Scan fills g_devices with up to ten entries in slots 0
 * to 9. They are /dev/videoN nodes that can capture and stream, and replay files listed in
 * QN_CAPTURE_REPLAY. Scan runs under g_lock on the first Devices call and again on every
 * QnCapRescanDevices. OpenDevice turns a node entry into a V4l2Device, whose eventfd lets Wake
 * interrupt WaitFrame, and hands replay entries to OpenReplayDevice.
 */
#include "CapDevice.h"

#include "qnavicap.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qncap {
namespace {

// A signal during ioctl gives EINTR; the call is repeated so callers only see real failures.
int RetryIoctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

class V4l2Device : public CapDevice {
public:
    V4l2Device(int fd, int wake) : m_fd(fd), m_wake(wake) {}
    ~V4l2Device() override
    {
        ::close(m_wake);
        ::close(m_fd);
    }
    int Ioctl(unsigned long request, void* arg) override { return RetryIoctl(m_fd, request, arg); }
    int Fd() const override { return m_fd; }
    void* Map(unsigned, std::size_t length, std::size_t offset) override
    {
        // A shared mapping of the driver's buffer at the offset QUERYBUF reported; failure becomes
        // null, as the interface asks.
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, static_cast<off_t>(offset));
        return p == MAP_FAILED ? nullptr : p;
    }
    void Unmap(void* address, std::size_t length) override { ::munmap(address, length); }
    int WaitFrame(int milliseconds) override
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        int r = ::poll(fds, 2, milliseconds);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        // A wake wins over a ready frame: reading the eventfd resets its counter to zero, and 0 is
        // returned so the waiter can see the stop.
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            if (::read(m_wake, &v, sizeof v) < 0) {
                // Only a reset of the counter; nothing to report.
            }
            return 0;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = ENODEV;
            return -1;
        }
        return (fds[0].revents & POLLIN) ? 1 : 0;
    }
    void Wake() override
    {
        uint64_t one = 1;
        if (::write(m_wake, &one, sizeof one) < 0) {
            // The counter is full only when nobody waits; nothing to wake.
        }
    }

private:
    int m_fd;
    int m_wake;
};

std::mutex g_lock;
std::vector<DeviceEntry> g_devices;
bool g_scanned = false;

std::string Card(const std::string& path, std::string* version)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    v4l2_capability cap{};
    std::string name;
    if (RetryIoctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // device_caps describes this node when V4L2_CAP_DEVICE_CAPS is set; otherwise the whole
        // device's capabilities are used. Only nodes that both capture and stream get a name, and
        // an empty name keeps a node out of the list.
        const __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
            name = reinterpret_cast<const char*>(cap.card);
            char v[32];
            // The packed version has one byte per part: 0x050F02 becomes "5.15.2".
            std::snprintf(v, sizeof v, "%u.%u.%u", (cap.version >> 16) & 0xFF, (cap.version >> 8) & 0xFF,
                          cap.version & 0xFF);
            *version = v;
        }
    }
    ::close(fd);
    return name;
}

void Scan()
{
    g_devices.clear();
    // Replay devices first claim the slots they name; the rest fill the
    // lowest free slots in order (V4L2 nodes by number, then replays).
    std::vector<DeviceEntry> fixed, loose;
    std::vector<int> nodes;
    if (DIR* d = ::opendir("/dev")) {
        while (dirent* e = ::readdir(d)) {
            // Accepts names such as video0 or video12: "video" followed by a digit, with the
            // number read by atoi.
            if (std::strncmp(e->d_name, "video", 5) == 0 && e->d_name[5] >= '0' && e->d_name[5] <= '9')
                nodes.push_back(std::atoi(e->d_name + 5));
        }
        ::closedir(d);
    }
    std::sort(nodes.begin(), nodes.end());
    for (int n : nodes) {
        DeviceEntry entry;
        entry.path = "/dev/video" + std::to_string(n);
        entry.name = Card(entry.path, &entry.version);
        if (!entry.name.empty())
            loose.push_back(entry);
    }
    // Items are comma-separated, as name=path or name=path:options; an item without '=' or with an
    // empty name is skipped.
    if (const char* env = std::getenv("QN_CAPTURE_REPLAY")) {
        std::string list = env;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            std::string item = list.substr(start, end - start);
            start = end + 1;
            std::size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                continue;
            DeviceEntry entry;
            entry.replay = true;
            entry.name = item.substr(0, eq);
            std::string rest = item.substr(eq + 1);
            std::size_t colon = rest.find(':');
            entry.path = rest.substr(0, colon);
            if (colon != std::string::npos)
                entry.options = rest.substr(colon + 1);
            entry.version = "replay";
            // The added colons let slot= match at the start of the options or between them. slot +
            // 5 then points just past "slot=" in options itself: "loop:slot=3" gives 3.
            std::size_t slot = (":" + entry.options + ":").find(":slot=");
            if (slot != std::string::npos) {
                entry.index = std::atoi(entry.options.c_str() + slot + 5);
                if (entry.index >= 0 && entry.index <= 9) {
                    fixed.push_back(entry);
                    continue;
                }
                // A slot outside 0 to 9 is ignored, and the device takes a free slot like the
                // others.
                entry.index = -1;
            }
            loose.push_back(entry);
        }
    }
    bool used[10] = {};
    for (const DeviceEntry& e : fixed) {
        // When several replays name one slot, only the first is kept; the others are dropped, not
        // moved to a free slot.
        if (!used[e.index]) {
            used[e.index] = true;
            g_devices.push_back(e);
        }
    }
    int next = 0;
    for (DeviceEntry e : loose) {
        while (next < 10 && used[next])
            ++next;
        if (next >= 10)
            break;
        e.index = next;
        used[next] = true;
        g_devices.push_back(e);
    }
    std::sort(g_devices.begin(), g_devices.end(),
              [](const DeviceEntry& a, const DeviceEntry& b) { return a.index < b.index; });
    g_scanned = true;
}

} // namespace

std::vector<DeviceEntry> Devices()
{
    std::lock_guard lock(g_lock);
    if (!g_scanned)
        Scan();
    return g_devices;
}

bool FindDevice(int index, DeviceEntry* entry)
{
    for (const DeviceEntry& e : Devices()) {
        if (e.index == index) {
            *entry = e;
            return true;
        }
    }
    return false;
}

std::unique_ptr<CapDevice> OpenDevice(const DeviceEntry& entry, std::string* reason)
{
    if (entry.replay)
        return OpenReplayDevice(entry, reason);
    int fd = ::open(entry.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = entry.path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The eventfd gives Wake something to write to; if it cannot be made, the node is closed
    // again.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        *reason = std::string("eventfd: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<V4l2Device>(fd, wake);
}

} // namespace qncap

void QnCapRescanDevices()
{
    // Rescans whether or not a scan has already happened.
    std::lock_guard lock(qncap::g_lock);
    qncap::Scan();
}

BOOL capGetDriverDescription(UINT wDriverIndex, LPSTR lpszName, int cbName, LPSTR lpszVer, int cbVer)
{
    qncap::DeviceEntry e;
    if (wDriverIndex > 9 || !qncap::FindDevice(static_cast<int>(wDriverIndex), &e))
        return FALSE;
    // snprintf cuts long strings to the buffer and always terminates them. A null buffer or a
    // non-positive size is skipped, yet TRUE is still returned.
    if (lpszName && cbName > 0)
        std::snprintf(lpszName, static_cast<size_t>(cbName), "%s", e.name.c_str());
    if (lpszVer && cbVer > 0)
        std::snprintf(lpszVer, static_cast<size_t>(cbVer), "%s", e.version.c_str());
    return TRUE;
}
