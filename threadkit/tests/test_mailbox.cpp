// CMtSharedMemory and CMtMailbox: block layout, ring order, geometry
// checks, alertable forms, and a second process posting or dying while it
// holds the guard mutex.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ThreadKit.h"

// The process environment, copied into the child's.
extern char** environ;

namespace {

// When both variables are set, the binary runs as a child in the named role on the named mailbox.
const char kRoleVariable[] = "QN_THREADKIT_MAILBOX_CHILD";
const char kNameVariable[] = "QN_THREADKIT_MAILBOX_NAME";
constexpr int kChildMessages = 200;

// serial keeps names apart between calls in one process, and the pid keeps them apart between
// processes.
std::string UniqueName(const char* what) {
    static int serial = 0;
    return std::string("qn_threadkit_mailbox_") + what + "_" + std::to_string(getpid()) + "_" +
           std::to_string(++serial);
}

struct Message {
    char bytes[16];
};

Message Text(const char* text) {
    Message m{};
    // At most 15 bytes are copied into the zeroed message, so bytes always ends in a zero.
    std::memcpy(m.bytes, text, std::min(std::strlen(text), sizeof m.bytes - 1));
    return m;
}

std::vector<unsigned char> Bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + n);
}

// Both processes derive the ready event's name from the mailbox name, so they meet without passing
// it.
std::string ReadyEventName(const std::string& mailbox) { return mailbox + "::ready"; }

// The child copy of this test binary: it never reaches the test runner.
int RunChild(const char* role, const char* name) {
    // Opens the parent's mailbox by name.
    CMtMailbox mailbox(name);
    DWORD count = 0, size = 0;
    // Each failing step returns its own exit code, so the parent's status shows where the child
    // stopped; 2 means the mailbox was not found or its slot size is not sizeof(int).
    if (!mailbox.GetProperties(&count, &size) || size != sizeof(int))
        return 2;
    if (std::strcmp(role, "post") == 0) {
        // With only four slots, Post with INFINITE blocks whenever the parent has not yet read, so
        // the 200 ints pass through in order.
        for (int i = 0; i < kChildMessages; ++i) {
            if (!mailbox.Post(&i, INFINITE))
                return 3;
        }
        return 0;
    }
    if (std::strcmp(role, "hold") == 0) {
        // Opens the mailbox's guard mutex by its derived name and holds it, so the parent's posts
        // cannot get in.
        CMtMutex guard((std::string("MailboxGuardMutex::") + name).c_str(), FALSE,
                       MUTEX_ALL_ACCESS);
        if (guard.Wait(INFINITE) != WAIT_OBJECT_0)
            return 4;
        // The parent created this event before spawning, so opening it here finds it; setting it
        // tells the parent the guard is held.
        CMtEvent ready(ReadyEventName(name).c_str(), FALSE, EVENT_ALL_ACCESS);
        ready.Set();
        // An unnamed event that nothing sets: the child waits here until it is killed.
        CMtEvent never;
        never.Wait(INFINITE);
    }
    // Reached for an unknown role, or if the hold wait ever returns.
    return 5;
}

// Runs during static initialization, before the test runner starts, so a child process does its
// role and exits without running any test.
const bool g_childRan = [] {
    const char* role = std::getenv(kRoleVariable);
    const char* name = std::getenv(kNameVariable);
    if (role != nullptr && name != nullptr) {
        // _exit skips stdio flushing, so buffered output is flushed first.
        std::fflush(stdout);
        _exit(RunChild(role, name));
    }
    return false;
}();

pid_t SpawnChild(const char* role, const std::string& name) {
    std::vector<std::string> env;
    // The child gets the parent's whole environment plus the two role variables.
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kRoleVariable) + "=" + role);
    env.push_back(std::string(kNameVariable) + "=" + name);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe names this same test binary; argv needs writable char*, hence the array.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    // A spawn failure yields -1, which the tests' ASSERT_GT catches.
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

int WaitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(SharedMemory, CreatorOpenerAndMissingName) {
    const std::string name = UniqueName("shm");
    CMtSharedMemory first(64, name.c_str(), NULL);
    EXPECT_TRUE(first.IsCreator());
    EXPECT_EQ(first.Status(), 0u);
    // Four bytes copy "abc" with its terminating zero.
    std::memcpy(first.GetPtr(), "abc", 4);

    CMtSharedMemory second(64, name.c_str(), NULL);
    EXPECT_FALSE(second.IsCreator());
    // A second creator of an existing name is not the creator and gets a nonzero Status, while
    // opening by name reports 0.
    EXPECT_EQ(second.Status(), 183u);
    CMtSharedMemory opened(name.c_str());
    EXPECT_FALSE(opened.IsCreator());
    EXPECT_EQ(opened.Status(), 0u);
    EXPECT_STREQ(static_cast<char*>(opened.GetPtr()), "abc");

    // Opening a missing name leaves a null pointer and ERROR_FILE_NOT_FOUND instead of throwing.
    CMtSharedMemory missing(UniqueName("none").c_str());
    EXPECT_EQ(missing.GetPtr(), nullptr);
    EXPECT_EQ(missing.Status(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    try {
        CMtSharedMemory empty(0, UniqueName("empty").c_str(), NULL);
        ADD_FAILURE() << "a block of 0 bytes cannot be created";
    } catch (unsigned long code) {
        EXPECT_EQ(code, static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Mailbox, HeaderAndSlotsLaidOutByteForByte) {
    const std::string name = UniqueName("layout");
    // Four slots of 16 bytes each.
    CMtMailbox mailbox(4, 16, name.c_str(), NULL);
    EXPECT_TRUE(mailbox.IsCreator());
    EXPECT_EQ(mailbox.Status(), 0u);
    DWORD count = 0, size = 0;
    ASSERT_TRUE(mailbox.GetProperties(&count, &size));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(size, 16u);

    CMtSharedMemory block(name.c_str());
    ASSERT_NE(block.GetPtr(), nullptr);
    // The 20-byte header is compared whole; its first two four-byte fields hold the 4 and 16 just
    // read back by GetProperties.
    const std::vector<unsigned char> header = {0x04, 0, 0, 0, 0x10, 0, 0, 0, 0x14, 0,
                                               0,    0, 0, 0, 0,    0, 0, 0, 0,    0};
    EXPECT_EQ(Bytes(block.GetPtr(), 20), header);

    const char* texts[] = {"first", "second", "third", "fourth"};
    for (const char* t : texts) {
        Message m = Text(t);
        // With time-out 0 each post must find room at once; the four fill the mailbox.
        ASSERT_TRUE(mailbox.Post(&m, 0));
    }
    // Slot 3 is the block's last 16 bytes, at 20 + 3 * 16 = 68..83.
    const unsigned char* view = static_cast<unsigned char*>(block.GetPtr());
    EXPECT_EQ(std::memcmp(view + 68, "fourth\0\0\0\0\0\0\0\0\0\0", 16), 0);
    const std::vector<unsigned char> wrapped = {0x04, 0, 0, 0, 0x10, 0, 0, 0, 0x14, 0,
                                                0,    0, 0, 0, 0,    0, 0, 0, 0,    0};
    EXPECT_EQ(Bytes(view, 20), wrapped) << "tail wrapped from 3 back to 0";
    Message got{};
    // One Get changes the header: the four-byte field at offset 12 goes from 0 to 1, and the one
    // at 16 stays 0.
    ASSERT_TRUE(mailbox.Get(&got, 0));
    EXPECT_EQ(Bytes(view + 12, 8), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Mailbox, FullEmptyAndWrapAroundKeepOrder) {
    CMtMailbox mailbox(4, 16, UniqueName("ring").c_str(), NULL);
    Message m{}, got{};
    EXPECT_FALSE(mailbox.Get(&got, 0)) << "empty";
    for (int i = 0; i < 4; ++i) {
        m = Text(std::to_string(i).c_str());
        EXPECT_TRUE(mailbox.Post(&m, 0)) << i;
    }
    m = Text("5th");
    EXPECT_FALSE(mailbox.Post(&m, 0)) << "full";
    ASSERT_TRUE(mailbox.Get(&got, 0));
    EXPECT_STREQ(got.bytes, "0");
    m = Text("4");
    EXPECT_TRUE(mailbox.Post(&m, 0)) << "one get made room for one post";
    // The mailbox is full again after that one post.
    EXPECT_FALSE(mailbox.Post(&m, 0));

    // Ten more rounds carry head and tail across the wrap several times.
    int next = 1, posted = 5;
    for (int round = 0; round < 10; ++round) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(mailbox.Get(&got, 0));
            EXPECT_EQ(std::string(got.bytes), std::to_string(next++));
        }
        for (int k = 0; k < 3; ++k) {
            m = Text(std::to_string(posted++).c_str());
            ASSERT_TRUE(mailbox.Post(&m, 0));
        }
    }
    // The last four reads bring next to 35 and empty the mailbox.
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(mailbox.Get(&got, 0));
        EXPECT_EQ(std::string(got.bytes), std::to_string(next++));
    }
    EXPECT_FALSE(mailbox.Get(&got, 0));
}

TEST(Mailbox, SecondCreatorMustMatchTheGeometry) {
    const std::string name = UniqueName("geometry");
    CMtMailbox first(4, 16, name.c_str(), NULL);
    // The same geometry shares the mailbox: not the creator, and Status 0, unlike a raw shared
    // block.
    CMtMailbox same(4, 16, name.c_str(), NULL);
    EXPECT_FALSE(same.IsCreator());
    EXPECT_EQ(same.Status(), 0u);
    Message m = Text("shared"), got{};
    ASSERT_TRUE(same.Post(&m, 0));
    ASSERT_TRUE(first.Get(&got, 0));
    EXPECT_STREQ(got.bytes, "shared");

    struct Row {
        DWORD count, size;
    };
    // Count differs, size differs, or both differ: each throws.
    for (const Row& row : {Row{5, 16}, Row{4, 8}, Row{1, 1}}) {
        try {
            CMtMailbox other(row.count, row.size, name.c_str(), NULL);
            ADD_FAILURE() << row.count << "x" << row.size;
        } catch (unsigned long code) {
            EXPECT_EQ(code, 87ul) << row.count << "x" << row.size;
        }
    }
    ASSERT_TRUE(first.Post(&m, 0)) << "a refused creator leaves the guard free";
}

TEST(Mailbox, RefusesGeometriesAndNamesThatDoNotFit) {
    struct Row {
        const char* what;
        DWORD count, size;
        std::string name;
    };
    // 0x10000 slots of 0x10000 bytes come to 2^32 bytes, which does not fit in 32 bits.
    const Row rows[] = {
        {"no slots", 0, 16, UniqueName("zero")},
        {"size past 32 bits", 0x10000, 0x10000, UniqueName("huge")},
        {"name of 226 characters", 1, 4, std::string(226, 'n')},
    };
    for (const Row& row : rows) {
        try {
            CMtMailbox box(row.count, row.size, row.name.c_str(), NULL);
            ADD_FAILURE() << row.what;
        } catch (unsigned long code) {
            EXPECT_EQ(code, 87ul) << row.what;
        }
    }
    const std::string base = UniqueName("longest");
    // Pads the unique name to exactly 225 characters, the longest accepted.
    const std::string name225 = base + std::string(225 - base.size(), 'x');
    CMtMailbox fits(1, 4, name225.c_str(), NULL);
    CMtMailbox opened(name225.c_str());
    DWORD count = 0, size = 0;
    EXPECT_TRUE(opened.GetProperties(&count, &size));
    // Opening by a too-long name does not throw; GetProperties fails and Status holds the same
    // code as the throws.
    CMtMailbox tooLong(std::string(226, 'n').c_str());
    EXPECT_FALSE(tooLong.GetProperties(&count, &size));
    EXPECT_EQ(tooLong.Status(), 87u);
}

TEST(Mailbox, BlockTooSmallForTheGeometryIsRefusedUntouched) {
    // The name belongs to an 8-byte block of someone else's.
    const std::string name = UniqueName("small_block");
    // Eight bytes filled with 0xAB, so any write by the mailbox would show.
    CMtSharedMemory block(8, name.c_str(), NULL);
    std::memset(block.GetPtr(), 0xAB, 8);
    try {
        // A 1000 by 64 geometry needs far more than 8 bytes, so creation is refused.
        CMtMailbox mailbox(1000, 64, name.c_str(), NULL);
        ADD_FAILURE() << "a 1000 x 64 mailbox in an 8-byte block";
    } catch (unsigned long code) {
        EXPECT_EQ(code, 87ul);
    }
    EXPECT_EQ(Bytes(block.GetPtr(), 8), std::vector<unsigned char>(8, 0xAB)) << "nothing written";
    // Opening the small block as a mailbox fails too: the code goes into Status and a Post is
    // refused.
    CMtMailbox opened(name.c_str());
    DWORD count = 0, size = 0;
    EXPECT_FALSE(opened.GetProperties(&count, &size));
    EXPECT_EQ(opened.Status(), 87u);
    Message m{};
    EXPECT_FALSE(opened.Post(&m, 0));
}

TEST(Mailbox, HeaderGeometryRewrittenByAPeerIsRefused) {
    struct Row {
        const char* what;
        size_t offset;
        DWORD value;
    };
    const Row rows[] = {
        {"msgSize 1e8", 4, 100000000u},
        {"count grown", 0, 1000000u},
        {"count shrunk", 0, 2u},
    };
    for (const Row& row : rows) {
        const std::string name = UniqueName("rewritten");
        CMtMailbox mailbox(4, 16, name.c_str(), NULL);
        // Three views of one block: the creator, an opener, and a raw shared-memory view used to
        // rewrite the header.
        CMtMailbox opener(name.c_str());
        CMtSharedMemory peer(name.c_str());
        auto* header = static_cast<unsigned char*>(peer.GetPtr());
        Message m = Text("before"), got{};
        ASSERT_TRUE(mailbox.Post(&m, 0)) << row.what;
        DWORD saved = 0;
        // Saves the field so it can be restored after the checks.
        std::memcpy(&saved, header + row.offset, 4);
        std::memcpy(header + row.offset, &row.value, 4);
        const std::vector<unsigned char> slots = Bytes(header + 20, 4 * 16);
        m = Text("during");
        // While the header disagrees with the geometry, posts and gets through both handles fail
        // at once without touching any slot.
        EXPECT_FALSE(mailbox.Post(&m, 0)) << row.what;
        EXPECT_FALSE(opener.Post(&m, 0)) << row.what;
        EXPECT_FALSE(opener.Get(&got, 0)) << row.what;
        EXPECT_EQ(Bytes(header + 20, 4 * 16), slots) << row.what << ": no slot written";
        std::memcpy(header + row.offset, &saved, 4);
        // Restoring the field makes the mailbox work again, and the message posted before the
        // rewrite is still there.
        ASSERT_TRUE(mailbox.Get(&got, 0)) << row.what << ": works again once the header is sound";
        EXPECT_STREQ(got.bytes, "before");
    }
}

TEST(Mailbox, OpeningAMissingMailboxFailsQuietly) {
    CMtMailbox missing(UniqueName("missing").c_str());
    DWORD count = 0, size = 0;
    EXPECT_FALSE(missing.GetProperties(&count, &size));
    // Unlike raw shared memory, a missing mailbox leaves Status 0; the failure shows in
    // GetProperties instead.
    EXPECT_EQ(missing.Status(), 0u);
    EXPECT_FALSE(missing.IsCreator());
    Message m{};
    // Even with INFINITE, Post and Get return FALSE at once.
    EXPECT_FALSE(missing.Post(&m, INFINITE));
    EXPECT_FALSE(missing.Get(&m, INFINITE));
}

TEST(Mailbox, AlertableFormsWithAnEvent) {
    CMtMailbox mailbox(2, 16, UniqueName("alert").c_str(), NULL);
    // Manual reset and already set, so every wait sees the alert until Reset.
    CMtEvent alert(TRUE, TRUE);
    Message m = Text("x"), got{};
    EXPECT_FALSE(mailbox.GetAlertable(&got, &alert, INFINITE)) << "alert fired, mailbox empty";
    EXPECT_TRUE(mailbox.Post(&m, 0)) << "the failed get left the counts alone";
    EXPECT_TRUE(mailbox.Post(&m, 0));
    EXPECT_FALSE(mailbox.PostAlertable(&m, &alert, INFINITE)) << "alert fired, mailbox full";

    alert.Reset();
    EXPECT_TRUE(mailbox.GetAlertable(&got, &alert, 0));
    EXPECT_STREQ(got.bytes, "x");
    m = Text("y");
    EXPECT_TRUE(mailbox.PostAlertable(&m, &alert, 0));
    EXPECT_FALSE(mailbox.PostAlertable(&m, &alert, 0)) << "time-out on a full mailbox";
}

TEST(Mailbox, AlertableFormsWithACollection) {
    CMtMailbox mailbox(1, 16, UniqueName("collection").c_str(), NULL);
    // Two manual-reset events that start unset.
    CMtEvent first(TRUE, FALSE), second(TRUE, FALSE);
    CMtWaitableCollection alerts;
    alerts.AddObject(first);
    alerts.AddObject(second);
    Message m = Text("only"), got{};

    // The collection forms return a code: WAIT_TIMEOUT, 0 for a done get or post, or the alert's
    // index plus one, so second (index 1) gives 2 and first (index 0) gives 1.
    EXPECT_EQ(mailbox.GetAlertable(&got, alerts, 0), WAIT_TIMEOUT);
    // Returns 0: the message is posted, and the single slot is now full.
    EXPECT_EQ(mailbox.PostAlertable(&m, alerts, 0), 0u);
    second.Set();
    EXPECT_EQ(mailbox.PostAlertable(&m, alerts, INFINITE), 2u) << "full; caller's object 1";
    EXPECT_EQ(mailbox.GetAlertable(&got, alerts, INFINITE), 0u) << "a message beats the alert";
    EXPECT_STREQ(got.bytes, "only");
    // The mailbox is empty now, so the still-set second alert returns 2.
    EXPECT_EQ(mailbox.GetAlertable(&got, alerts, INFINITE), 2u);
    second.Reset();
    first.Set();
    EXPECT_EQ(mailbox.GetAlertable(&got, alerts, INFINITE), 1u);
}

TEST(MailboxBetweenProcesses, ChildPostsWhileParentGets) {
    const std::string name = UniqueName("child_post");
    // Four int slots, so the child's 200 posts keep filling the mailbox and waiting on the
    // parent's gets.
    CMtMailbox mailbox(4, sizeof(int), name.c_str(), NULL);
    const pid_t child = SpawnChild("post", name);
    ASSERT_GT(child, 0);
    for (int expected = 0; expected < kChildMessages; ++expected) {
        int value = -1;
        // Each get waits up to 20 seconds; values must arrive in the order posted.
        ASSERT_TRUE(mailbox.Get(&value, 20000)) << "message " << expected;
        EXPECT_EQ(value, expected);
    }
    const int status = WaitChild(child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int extra = 0;
    // The child posted nothing beyond its 200 messages.
    EXPECT_FALSE(mailbox.Get(&extra, 0));
}

TEST(MailboxBetweenProcesses, ChildKilledHoldingTheGuardAbandonsIt) {
    const std::string name = UniqueName("child_hold");
    CMtMailbox mailbox(4, sizeof(int), name.c_str(), NULL);
    // Created before spawning, auto-reset and unset; the child opens it by name.
    CMtEvent ready(FALSE, FALSE, ReadyEventName(name).c_str());
    const pid_t child = SpawnChild("hold", name);
    ASSERT_GT(child, 0);
    ASSERT_EQ(ready.Wait(20000), WAIT_OBJECT_0);
    int value = 41;
    // The child holds the guard, so a post with 100 ms times out.
    EXPECT_FALSE(mailbox.Post(&value, 100)) << "guard held by the child";
    // Killing the child while it owns the guard leaves the mutex abandoned.
    kill(child, SIGKILL);
    const int status = WaitChild(child);
    EXPECT_TRUE(WIFSIGNALED(status));

    // The next post returns FALSE for the abandoned guard, yet the gets below show its message was
    // stored.
    value = 42;
    EXPECT_FALSE(mailbox.Post(&value, 5000)) << "the abandoned guard is reported";
    value = 43;
    EXPECT_TRUE(mailbox.Post(&value, 5000)) << "and the guard works again";
    int got = 0;
    ASSERT_TRUE(mailbox.Get(&got, 0));
    EXPECT_EQ(got, 42) << "the message of the abandoned post was delivered";
    ASSERT_TRUE(mailbox.Get(&got, 0));
    EXPECT_EQ(got, 43);
    EXPECT_FALSE(mailbox.Get(&got, 0)) << "the timed-out post left nothing behind";
}
