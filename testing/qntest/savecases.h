// What every writer of a user's file must do to the file it replaces,
// checked on one writer over the same table of cases: the saved file keeps
// the old file's mode, a file reached through a symbolic link is written
// where the link points and the link stays a link, and a save whose writes
// fail part-way (a disk that fills) leaves the old file whole, with no
// temporary left beside it.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qntest {

// While the object lives, every write past `bytes` into any file fails with
// EFBIG (SIGXFSZ ignored), as on a full disk. Process-wide: the writer may
// write on any thread.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `save(path)` writes more than `failPast` bytes to `path` and says whether
// it succeeded; `name` is the file's name (its extension may choose the
// format). Files are made under `dir`, which must exist. `checkSaved`, when
// given, looks at a file saved whole.
inline void ExpectSavesKeepTheUsersFile(const std::string& dir, const std::string& name, std::size_t failPast,
                                        const std::function<bool(const std::string& path)>& save,
                                        const std::function<void(const std::string& path)>& checkSaved = {})
{
    namespace fs = std::filesystem;
    const std::string old = "the user's own file, which only a whole new one may replace\n";
    struct Case {
        const char* what;
        mode_t mode;
        bool throughLink;
        bool writesFail;
    };
    static const Case cases[] = {
        {"a private file stays private", 0600, false, false},
        {"a shared file keeps its mode", 0664, false, false},
        {"a linked file is saved where the link points", 0640, true, false},
        {"writes that fail leave the old file whole", 0600, false, true},
        {"writes that fail through a link leave its target whole", 0644, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string here = dir + "/save-case-" + std::to_string(n++);
        fs::remove_all(here);
        fs::create_directories(here + "/real");
        const std::string real = here + "/real/" + name;
        std::ofstream(real, std::ios::binary) << old;
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        std::string path = real;
        if (c.throughLink) {
            path = here + "/" + name;
            ASSERT_EQ(::symlink(("real/" + name).c_str(), path.c_str()), 0);
        }
        bool saved;
        if (c.writesFail) {
            FileSizeLimit limit(failPast);
            ASSERT_TRUE(limit.Ok());
            saved = save(path);
        } else {
            saved = save(path);
        }
        EXPECT_EQ(saved, !c.writesFail);
        const std::string now = FileText(real);
        if (c.writesFail) {
            EXPECT_EQ(now, old);
        } else {
            EXPECT_NE(now, old);
            EXPECT_GT(now.size(), failPast);
            if (checkSaved)
                checkSaved(real);
        }
        struct stat st{};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path), fs::path("real/" + name));
        }
        // The temporary went: renamed over the file, or removed.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(here + "/real"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
    }
}

} // namespace qntest
