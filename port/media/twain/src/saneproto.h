// The scanner host's protocol: the manager (client) and qnsanehost (host)
// talk over one Unix stream socket. Every request is one message and gets
// exactly one answer message; a message is a 32-bit length followed by that
// many bytes of fields (32-bit integers, doubles, strings as length + bytes,
// byte blocks the same), in host byte order (both ends are one machine).
// Private to the manager and the host.
#pragma once

#include "sanedevice.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace qn::twain::proto {

enum Op : std::int32_t {
    kInit = 1, // -> status
    kList,     // -> count, then name, vendor, model, type each
    kOpen,     // name -> status, error text
    kClose,    // -> nothing
    kModes,    // -> count, strings
    kDepths,   // -> count, ints
    kCurrent,  // -> settings
    kApply,    // settings -> ok, error text
    kStart,    // -> status
    kParameters, // -> status, format, last frame, bytes a line, pixels a line, lines, depth
    kRead,     // max -> status, bytes (see SaneDevice::Read)
    kCancel,   // -> nothing
    kExit,     // -> nothing; SANE ends, the host waits for the next kInit
};

// Largest message either side accepts: a read answers at most this much.
constexpr std::uint32_t kMaxMessage = 1u << 20;

class Message {
public:
    void Int(std::int32_t v) { Raw(&v, sizeof v); }
    void Double(double v) { Raw(&v, sizeof v); }
    void Bytes(const void* p, std::uint32_t n)
    {
        Int(static_cast<std::int32_t>(n));
        Raw(p, n);
    }
    void String(const std::string& s) { Bytes(s.data(), static_cast<std::uint32_t>(s.size())); }
    const std::vector<unsigned char>& Data() const { return data_; }
    std::vector<unsigned char>& Data() { return data_; }

private:
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    std::vector<unsigned char> data_;
};

// Reads fields back; a short or malformed message reads as zeros and empty
// strings and marks itself bad.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& data) : data_(data) {}
    std::int32_t Int()
    {
        std::int32_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    double Double()
    {
        double v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    // A pointer into the message and the block's length (0 when bad).
    const unsigned char* Bytes(std::uint32_t& n)
    {
        const std::int32_t len = Int();
        if (len < 0 || static_cast<std::size_t>(len) > data_.size() - pos_) {
            bad_ = true;
            n = 0;
            return nullptr;
        }
        n = static_cast<std::uint32_t>(len);
        const unsigned char* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::string String()
    {
        std::uint32_t n = 0;
        const unsigned char* p = Bytes(n);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    bool Bad() const { return bad_; }

private:
    void Raw(void* out, std::size_t n)
    {
        if (n > data_.size() - pos_) {
            bad_ = true;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
    }
    const std::vector<unsigned char>& data_;
    std::size_t pos_ = 0;
    bool bad_ = false;
};

inline void PutSettings(Message& m, const SaneSettings& s)
{
    m.String(s.mode);
    m.Int(s.depth);
    m.Double(s.resolution);
    m.Double(s.left);
    m.Double(s.top);
    m.Double(s.width);
    m.Double(s.height);
}

inline SaneSettings GetSettings(Reader& r)
{
    SaneSettings s;
    s.mode = r.String();
    s.depth = r.Int();
    s.resolution = r.Double();
    s.left = r.Double();
    s.top = r.Double();
    s.width = r.Double();
    s.height = r.Double();
    return s;
}

inline long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Moves n bytes through `step` (one send or recv at most that long),
// waiting for `events` no later than `deadline` (NowMs; -1: no limit).
// False when the other end is gone, the socket fails or the time is up.
template <class Step> bool Transfer(int fd, short events, std::size_t n, long long deadline, Step step)
{
    while (n > 0) {
        pollfd f{fd, events, 0};
        const int wait = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - NowMs()));
        const int r = ::poll(&f, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t k = step(n);
        if (k < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (k <= 0)
            return false;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

inline bool SendAll(int fd, const void* p, std::size_t n, long long deadline)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return Transfer(fd, POLLOUT, n, deadline, [&](std::size_t left) {
        const ssize_t k = ::send(fd, b, left, MSG_NOSIGNAL);
        if (k > 0)
            b += k;
        return k;
    });
}

inline bool ReceiveAll(int fd, void* p, std::size_t n, long long deadline)
{
    auto* b = static_cast<unsigned char*>(p);
    return Transfer(fd, POLLIN, n, deadline, [&](std::size_t left) {
        const ssize_t k = ::recv(fd, b, left, 0);
        if (k > 0)
            b += k;
        return k;
    });
}

inline bool Send(int fd, const Message& m, long long deadline)
{
    const auto n = static_cast<std::uint32_t>(m.Data().size());
    return SendAll(fd, &n, sizeof n, deadline) && SendAll(fd, m.Data().data(), n, deadline);
}

inline bool Receive(int fd, std::vector<unsigned char>& out, long long deadline)
{
    std::uint32_t n = 0;
    if (!ReceiveAll(fd, &n, sizeof n, deadline) || n > kMaxMessage + 64)
        return false;
    out.resize(n);
    return ReceiveAll(fd, out.data(), n, deadline);
}

} // namespace qn::twain::proto
