/*
 * Client side of the scanner host. Each free function and each SaneDevice method builds one
 * request, sends it through the single process-wide Host, and decodes the one answer. Host owns
 * the child process, its socket and the environment it started under, all behind one mutex. Ensure
 * starts or replaces the child. Call makes one round trip with a deadline and kills the child when
 * that fails. End asks the child to finish and then reaps it. Only SaneInit calls Ensure, so any
 * other call made while no host runs fails at once with SANE_STATUS_IO_ERROR, false or an empty
 * result.
 */
#include "sanedevice.h"
#include "saneproto.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <mutex>

extern char** environ;

namespace qn::twain {

namespace {

constexpr long long kSlowMs = 120000; // a start or a read
constexpr long long kQuickMs = 10000;  // a cancel, a close, the exit
constexpr long long kUsualMs = 30000;  // the rest
const char kNoAnswer[] = "The scanner stopped answering.";

// The host program: beside the manager's library (lib/../bin in the built
// tree, or the same folder), else where this build put it.
std::string HostPath()
{
    Dl_info info{};
    // dladdr on a function of this library yields the path of the shared object that holds it, so
    // the host is looked for beside the library rather than the executable: for /a/lib/x.so it
    // tries /a/lib/../bin/qnsanehost, then /a/lib/qnsanehost.
    if (::dladdr(reinterpret_cast<void*>(&HostPath), &info) && info.dli_fname) {
        std::string dir = info.dli_fname;
        const std::size_t slash = dir.rfind('/');
        // A bare file name with no slash falls back to the current folder.
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
        for (const std::string& p : {dir + "/../bin/qnsanehost", dir + "/qnsanehost"})
            if (::access(p.c_str(), X_OK) == 0)
                return p;
    }
    // The build-time QN_SANE_HOST path is used when neither candidate is executable, or when
    // dladdr fails.
    return QN_SANE_HOST;
}

class Host {
public:
    // The only Host is a function-local static, so this runs at program exit and gives the child
    // the short timeout before it is killed.
    ~Host()
    {
        std::lock_guard<std::mutex> lock(m_);
        End(kQuickMs);
    }

    // A host is running (`fresh` when it was started now). A host is kept
    // only while the program's environment is the one it started with:
    // SANE reads its configuration folder and switches from there, once.
    bool Ensure(bool& fresh)
    {
        std::lock_guard<std::mutex> lock(m_);
        // The whole environment is compared, order included, so any variable set or changed since
        // the host started makes it be replaced.
        std::vector<std::string> now = Environment();
        if (pid_ > 0 && now != env_)
            End(kQuickMs);
        // pid_ is also -1 after a Call that failed and killed the child, so the next Ensure starts
        // a new one.
        fresh = pid_ <= 0;
        if (fresh && !Spawn())
            return false;
        env_ = std::move(now);
        return true;
    }

    // Sends the request and waits for its answer; false, with the host
    // killed, when it is not running or does not answer in time.
    bool Call(const proto::Message& request, long long timeoutMs, std::vector<unsigned char>& answer)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (pid_ <= 0)
            return false;
        // One deadline covers both the send and the receive, so a slow send leaves less time for
        // the answer.
        const long long deadline = proto::NowMs() + timeoutMs;
        if (proto::Send(fd_, request, deadline) && proto::Receive(fd_, answer, deadline))
            return true;
        std::fprintf(stderr, "twain_32: the scanner host did not answer in time; it is stopped\n");
        // The child is killed rather than waited on, because a late answer would arrive as the
        // reply to the next request.
        Kill();
        return false;
    }

private:
    bool Spawn()
    {
        int ends[2];
        // Close-on-exec keeps the parent's end, ends[0], out of the host and out of any other
        // program spawned later.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        // The child's end must not already be descriptor 3: dup2 onto itself
        // would leave it closed on exec.
        const int child = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[1]);
        // dup2 in the new process puts the child's end on descriptor 3 and clears its
        // close-on-exec flag there, so only that copy survives exec.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child, 3);
        const std::string path = HostPath();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = -1;
        // A failed dup is reported through the same path as a failed spawn, with EBADF as its
        // error.
        const int rc = child < 0 ? EBADF : ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its copy of the child's end; while it held one, the socket would stay
        // open after the host died and Receive would wait out the whole deadline.
        if (child >= 0)
            ::close(child);
        if (rc != 0) {
            std::fprintf(stderr, "twain_32: cannot start %s: %s\n", path.c_str(), std::strerror(rc));
            ::close(ends[0]);
            return false;
        }
        pid_ = pid;
        fd_ = ends[0];
        return true;
    }

    static std::vector<std::string> Environment()
    {
        std::vector<std::string> env;
        // A null environ gives an empty list.
        for (char** e = environ; e && *e; ++e)
            env.emplace_back(*e);
        return env;
    }

    // Asks the host to end SANE (at once when no session is open) and then
    // closes its socket, which ends it; kills it when it does not end in
    // time.
    void End(long long timeoutMs)
    {
        if (pid_ <= 0)
            return;
        proto::Message bye;
        bye.Int(proto::kExit);
        std::vector<unsigned char> answer;
        const long long deadline = proto::NowMs() + timeoutMs;
        // The answer is awaited only when the request went out, and its content is ignored because
        // the host is ended either way.
        if (proto::Send(fd_, bye, deadline))
            proto::Receive(fd_, answer, deadline);
        ::close(fd_);
        fd_ = -1;
        // Reaping shares the exchange's deadline: with kQuickMs, a host that took 9.9 s to answer
        // has 0.1 s left to exit. waitpid returns 0 while the child still runs, so it is polled
        // every 2 ms.
        while (proto::NowMs() < deadline) {
            const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
            // Any waitpid error other than EINTR, such as a child already reaped, also counts as
            // the host being gone.
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                pid_ = -1;
                return;
            }
            ::usleep(2000);
        }
        Kill();
    }

    void Kill()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            // A blocking wait reaps the killed child so it does not linger as a zombie; it is
            // retried only when interrupted.
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

    std::mutex m_;
    pid_t pid_ = -1;              // guarded by m_
    int fd_ = -1;                 // guarded by m_
    std::vector<std::string> env_; // the host's environment, guarded by m_
};

Host& TheHost()
{
    static Host host;
    return host;
}

// Every request begins with its operation code as the first integer.
proto::Message Request(proto::Op op)
{
    proto::Message m;
    m.Int(op);
    return m;
}

bool Ask(const proto::Message& request, long long timeoutMs, std::vector<unsigned char>& answer)
{
    return TheHost().Call(request, timeoutMs, answer);
}

} // namespace

// The loop runs at most twice. A kept host that fails to answer is killed by Call, so the next
// Ensure starts one with fresh set, and a fresh host that fails ends the loop with an I/O error.
SANE_Status SaneInit()
{
    // A host kept from an earlier session may have gone meanwhile (killed,
    // crashed): then one fresh host is tried.
    for (;;) {
        bool fresh = false;
        if (!TheHost().Ensure(fresh))
            return SANE_STATUS_IO_ERROR;
        std::vector<unsigned char> answer;
        if (Ask(Request(proto::kInit), kUsualMs, answer)) {
            proto::Reader r(answer);
            return static_cast<SANE_Status>(r.Int());
        }
        if (fresh)
            return SANE_STATUS_IO_ERROR;
    }
}

void SaneExit()
{
    std::vector<unsigned char> answer;
    // The result is ignored. A host that misses the deadline has already been killed by Call,
    // while one that answers keeps running for the next SaneInit.
    Ask(Request(proto::kExit), kQuickMs, answer);
}

std::vector<SaneDeviceInfo> ListDevices()
{
    std::vector<SaneDeviceInfo> out;
    std::vector<unsigned char> answer;
    if (!Ask(Request(proto::kList), kUsualMs, answer))
        return out;
    proto::Reader r(answer);
    // A negative count yields no devices. Once the answer runs short, Reader marks itself bad and
    // the loop stops instead of counting up to a large bogus n.
    const std::int32_t n = r.Int();
    for (std::int32_t i = 0; i < n && !r.Bad(); ++i) {
        SaneDeviceInfo d;
        d.name = r.String();
        d.vendor = r.String();
        d.model = r.String();
        d.type = r.String();
        // An entry cut off by the end of the answer is dropped.
        if (!r.Bad())
            out.push_back(std::move(d));
    }
    return out;
}

SaneDevice::~SaneDevice() { Close(); }

bool SaneDevice::Open(const std::string& name, std::string& error)
{
    // Opening again first closes the device that is already open in the host.
    Close();
    proto::Message m = Request(proto::kOpen);
    m.String(name);
    std::vector<unsigned char> answer;
    if (!Ask(m, kUsualMs, answer)) {
        error = kNoAnswer;
        return false;
    }
    proto::Reader r(answer);
    // The host answers 1 for success and sends its error text either way, so on success error is
    // replaced by whatever text came back, often empty.
    const bool ok = r.Int() == 1;
    error = r.String();
    if (ok) {
        open_ = true;
        name_ = name;
    }
    return ok;
}

void SaneDevice::Close()
{
    if (!open_)
        return;
    // open_ is cleared before the request, so the device counts as closed even if the host never
    // answers.
    open_ = false;
    std::vector<unsigned char> answer;
    Ask(Request(proto::kClose), kQuickMs, answer);
}

std::vector<std::string> SaneDevice::Modes() const
{
    std::vector<std::string> out;
    std::vector<unsigned char> answer;
    if (!open_ || !Ask(Request(proto::kModes), kUsualMs, answer))
        return out;
    proto::Reader r(answer);
    const std::int32_t n = r.Int();
    for (std::int32_t i = 0; i < n && !r.Bad(); ++i)
        out.push_back(r.String());
    return out;
}

std::vector<int> SaneDevice::Depths() const
{
    std::vector<int> out;
    std::vector<unsigned char> answer;
    if (!open_ || !Ask(Request(proto::kDepths), kUsualMs, answer))
        return out;
    proto::Reader r(answer);
    const std::int32_t n = r.Int();
    for (std::int32_t i = 0; i < n && !r.Bad(); ++i)
        out.push_back(r.Int());
    return out;
}

SaneSettings SaneDevice::Current() const
{
    SaneSettings s;
    std::vector<unsigned char> answer;
    if (!open_ || !Ask(Request(proto::kCurrent), kUsualMs, answer))
        return s;
    proto::Reader r(answer);
    s = proto::GetSettings(r);
    // A truncated answer yields default settings, not a half-read mix.
    return r.Bad() ? SaneSettings{} : s;
}

bool SaneDevice::Apply(const SaneSettings& s, std::string& error)
{
    proto::Message m = Request(proto::kApply);
    proto::PutSettings(m, s);
    std::vector<unsigned char> answer;
    // The message is built first, but a closed device sends nothing and reports the same no-answer
    // text as a host that is gone.
    if (!open_ || !Ask(m, kUsualMs, answer)) {
        error = kNoAnswer;
        return false;
    }
    proto::Reader r(answer);
    const bool ok = r.Int() == 1;
    error = r.String();
    return ok;
}

SANE_Status SaneDevice::Start()
{
    std::vector<unsigned char> answer;
    if (!open_)
        return SANE_STATUS_INVAL;
    if (!Ask(Request(proto::kStart), kSlowMs, answer))
        return SANE_STATUS_IO_ERROR;
    proto::Reader r(answer);
    return static_cast<SANE_Status>(r.Int());
}

SANE_Status SaneDevice::Parameters(SANE_Parameters& p)
{
    std::vector<unsigned char> answer;
    if (!open_)
        return SANE_STATUS_INVAL;
    if (!Ask(Request(proto::kParameters), kUsualMs, answer))
        return SANE_STATUS_IO_ERROR;
    proto::Reader r(answer);
    // The status comes first, then the six fields in kParameters order; a short answer gives an
    // I/O error even when its status was GOOD.
    const auto st = static_cast<SANE_Status>(r.Int());
    p.format = static_cast<SANE_Frame>(r.Int());
    p.last_frame = r.Int();
    p.bytes_per_line = r.Int();
    p.pixels_per_line = r.Int();
    p.lines = r.Int();
    p.depth = r.Int();
    return r.Bad() ? SANE_STATUS_IO_ERROR : st;
}

SANE_Status SaneDevice::Read(unsigned char* data, int max, int& got)
{
    got = 0;
    if (!open_)
        return SANE_STATUS_INVAL;
    // One request a message's worth; larger reads take several.
    while (got < max) {
        // Each request is capped at kMaxMessage (1 MiB), so a 3 MiB read takes three requests of 1
        // MiB.
        const int want = std::min<int>(max - got, static_cast<int>(proto::kMaxMessage));
        proto::Message m = Request(proto::kRead);
        m.Int(want);
        std::vector<unsigned char> answer;
        if (!Ask(m, kSlowMs, answer))
            return SANE_STATUS_IO_ERROR;
        proto::Reader r(answer);
        const auto st = static_cast<SANE_Status>(r.Int());
        std::uint32_t n = 0;
        const unsigned char* bytes = r.Bytes(n);
        // The host keeps reading until it fills the request or gets a status other than GOOD, so a
        // GOOD answer that is short, or any answer longer than asked, is treated as broken.
        if (r.Bad() || n > static_cast<std::uint32_t>(want) || (st == SANE_STATUS_GOOD && static_cast<int>(n) != want))
            return SANE_STATUS_IO_ERROR;
        if (n)
            std::memcpy(data + got, bytes, n);
        got += static_cast<int>(n);
        // EOF, CANCELLED or an error ends the read, and got still counts the bytes received before
        // it.
        if (st != SANE_STATUS_GOOD)
            return st;
    }
    return SANE_STATUS_GOOD;
}

void SaneDevice::Cancel()
{
    std::vector<unsigned char> answer;
    if (open_)
        Ask(Request(proto::kCancel), kQuickMs, answer);
}

} // namespace qn::twain
