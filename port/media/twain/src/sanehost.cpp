// qnsanehost: the scanner source manager's SANE calls, in a process of their
// own. The manager starts it with its end of a socket as descriptor 3 and
// sends one request at a time (saneproto.h). Backends run reader threads
// that SANE's thread helper cancels asynchronously; a thread cancelled in
// the middle of an allocation dies holding its allocator's lock, and the
// next call into the backend (the cancel's own join, often) waits for ever.
// Here such a wait only stalls this process: the manager gives up on it at
// its deadline and kills it, and the program that scans goes on.
#include "sanebackend.h"
#include "saneproto.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using namespace qn::twain;
namespace proto = qn::twain::proto;

namespace {

// Tests make the host stop answering at one request, as a backend stuck in
// a cancel does: QN_SANE_HOST_STALL=cancel (or start, read).
void StallIfAsked(std::int32_t op)
{
    static const char* stall = std::getenv("QN_SANE_HOST_STALL");
    if (!stall)
        return;
    const std::string name = stall;
    if ((name == "cancel" && op == proto::kCancel) || (name == "start" && op == proto::kStart) ||
        (name == "read" && op == proto::kRead))
        for (;;)
            ::pause();
}

} // namespace

int main()
{
    constexpr int fd = 3;
    std::signal(SIGPIPE, SIG_IGN);
    SaneBackend device;
    bool initialised = false;
    std::vector<unsigned char> request;
    std::vector<unsigned char> buffer;
    for (;;) {
        // The manager gone (its end closed) ends the host: nothing waits
        // for an answer any more, and SANE's exit could itself hang.
        if (!proto::Receive(fd, request, -1))
            ::_exit(0);
        proto::Reader in(request);
        proto::Message out;
        const std::int32_t op = in.Int();
        StallIfAsked(op);
        switch (op) {
        case proto::kInit: {
            const SANE_Status st = initialised ? SANE_STATUS_GOOD : sane_init(nullptr, nullptr);
            initialised = initialised || st == SANE_STATUS_GOOD;
            out.Int(st);
            break;
        }
        case proto::kList: {
            const auto list = BackendDevices();
            out.Int(static_cast<std::int32_t>(list.size()));
            for (const SaneDeviceInfo& d : list) {
                out.String(d.name);
                out.String(d.vendor);
                out.String(d.model);
                out.String(d.type);
            }
            break;
        }
        case proto::kOpen: {
            std::string error;
            const bool ok = device.Open(in.String(), error);
            out.Int(ok ? 1 : 0);
            out.String(error);
            break;
        }
        case proto::kClose:
            device.Close();
            break;
        case proto::kModes: {
            const auto modes = device.Modes();
            out.Int(static_cast<std::int32_t>(modes.size()));
            for (const std::string& m : modes)
                out.String(m);
            break;
        }
        case proto::kDepths: {
            const auto depths = device.Depths();
            out.Int(static_cast<std::int32_t>(depths.size()));
            for (int d : depths)
                out.Int(d);
            break;
        }
        case proto::kCurrent:
            proto::PutSettings(out, device.Current());
            break;
        case proto::kApply: {
            std::string error;
            const bool ok = device.Apply(proto::GetSettings(in), error);
            out.Int(ok ? 1 : 0);
            out.String(error);
            break;
        }
        case proto::kStart:
            out.Int(device.Start());
            break;
        case proto::kParameters: {
            SANE_Parameters p{};
            out.Int(device.Parameters(p));
            out.Int(p.format);
            out.Int(p.last_frame);
            out.Int(p.bytes_per_line);
            out.Int(p.pixels_per_line);
            out.Int(p.lines);
            out.Int(p.depth);
            break;
        }
        case proto::kRead: {
            // The whole strip asked for in one answer: sane_read gives what
            // the backend has at hand (a pipe's worth, often less than a
            // row), and a round trip for each piece cost more than the scan.
            const std::int32_t max = in.Int();
            buffer.resize(static_cast<std::size_t>(std::clamp<std::int32_t>(max, 0, proto::kMaxMessage)));
            std::size_t have = 0;
            SANE_Status st = SANE_STATUS_GOOD;
            while (have < buffer.size()) {
                int got = 0;
                const int want = static_cast<int>(buffer.size() - have);
                st = device.Read(buffer.data() + have, want, got);
                have += static_cast<std::size_t>(std::clamp(got, 0, want));
                if (st != SANE_STATUS_GOOD)
                    break;
            }
            out.Int(st);
            out.Bytes(buffer.data(), static_cast<std::uint32_t>(have));
            break;
        }
        case proto::kCancel:
            device.Cancel();
            break;
        case proto::kExit:
            // SANE ends with the session, so the next one reads the
            // configuration again and finds the devices anew; the host
            // stays for it (starting one cost as much as a scan).
            device.Close();
            if (initialised)
                sane_exit();
            initialised = false;
            break;
        default:
            ::_exit(2);
        }
        if (!proto::Send(fd, out, -1))
            ::_exit(0);
    }
}
