// The image queue: bounds, the waiting forms' try counting, stop flags,
// dropped empty frames, the settings record, and frames crossing threads.
#include "QnImageQueue.h"
#include "QnThreadArray.h"
#include "support/core_test_support.h"
#include "support/step_window.h"
#include "../../commondlg/QnCommonDlgIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <functional>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(CMemFile& file)
{
    // Sized from the file's length. Read is skipped when the file is empty.
    std::vector<unsigned char> out(file.GetLength());
    file.SeekToBegin();
    if (!out.empty())
        file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

TEST(ImageQueue, PlainAddRespectsMaxSizeAndLeavesRefusedImageWithCaller)
{
    CQnImageQueue bounded;
    bounded.SetMaxSize(2);
    CDib* a = NewFrame(1);
    CDib* b = NewFrame(2);
    CDib* c = NewFrame(3);
    // With a maximum of 2 the third Add is refused and the queue does not take the frame, so the
    // test deletes c itself. Remove then returns the oldest frame, a.
    EXPECT_TRUE(bounded.Add(a));
    EXPECT_TRUE(bounded.Add(b));
    EXPECT_FALSE(bounded.Add(c));
    EXPECT_EQ(bounded.Size(), 2);
    delete c;
    EXPECT_EQ(bounded.Remove(), a);
    delete a;

    CQnImageQueue unbounded;
    // -1 lifts the bound, so all 500 frames are accepted.
    unbounded.SetMaxSize(-1);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(unbounded.Add(NewFrame(i)));
    EXPECT_EQ(unbounded.Size(), 500);
    unbounded.RemoveAll();
    EXPECT_EQ(unbounded.Size(), 0);
    // Remove on an empty queue returns null.
    EXPECT_EQ(unbounded.Remove(), nullptr);
}

TEST(ImageQueue, PlainRemoveReturnsAnEmptyImageAsItIs)
{
    CQnImageQueue q;
    // A frame made with false has no handle. The plain Remove returns it unchanged, whereas the
    // waiting form drops such frames.
    CDib* empty = NewFrame(1, false);
    ASSERT_TRUE(q.Add(empty));
    EXPECT_EQ(q.Remove(), empty);
    delete empty;
}

// Each try of a waiting call that does not succeed at once pumps one
// message of the calling thread, so the pumps count the tries that slept.
struct WaitCase {
    // What each row below checks.
    const char* what;
    // The bound given to SetMaxSize. 0 leaves no room, so a waiting add can never succeed.
    int maxSize;
    std::vector<bool> queued; // frames already queued: valid or without a handle
    bool add;                 // waiting add, else waiting remove
    // Tries allowed to the waiting call. 0 fails at once, and -1 is ended only by the stop flag.
    int limit;
    // Value the stop flag holds during the call. The rows show 1 stops the wait after its first
    // sleep, while 2 is ignored.
    int stopFlag;
    bool succeeds;
    // Expected count of pumped messages, which is the number of tries that slept.
    int pumps;
    int sizeAfter;
};

TEST(ImageQueue, WaitingCallsCountTriesAndHonourLimitAndStopFlag)
{
    // Traced row: with an empty then a valid frame and a limit of 2, the first try drops the empty
    // frame and the second returns the valid one. Nothing sleeps, so 0 pumps and size 0. With a
    // limit of 1 the drop uses the only try: the call fails with 0 pumps and the valid frame stays
    // (size 1).
    const WaitCase cases[] = {
        {"max size 0, limit 3: add gives up after three tries", 0, {}, true, 3, 0, false, 3, 0},
        {"wait limit 0: add fails at once though there is room", 10, {}, true, 0, 0, false, 0, 0},
        {"wait limit 0: remove gives null at once though a frame waits", 10, {true}, false, 0, 0, false, 0, 1},
        {"empty queue, limit 2: remove sleeps twice", 10, {}, false, 2, 0, false, 2, 0},
        {"empty frame dropped, then the valid one returned within two tries", 10, {false, true}, false, 2, 0,
         true, 0, 0},
        {"empty frame dropped counts as the only try of limit 1", 10, {false, true}, false, 1, 0, false, 0, 1},
        {"stop flag 1 ends the waiting remove after its first sleep", 10, {}, false, 5, 1, false, 1, 0},
        {"stop flag 2 does not stop the waiting remove", 10, {}, false, 5, 2, false, 5, 0},
        {"stop flag 1 ends the waiting add after its first sleep", 0, {}, true, -1, 1, false, 1, 0},
        {"stop flag 2 does not stop the waiting add", 0, {}, true, 4, 2, false, 4, 0},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQnImageQueue q;
        q.SetMaxSize(c.maxSize);
        for (std::size_t i = 0; i < c.queued.size(); ++i)
            ASSERT_TRUE(q.Add(NewFrame(static_cast<int>(i), c.queued[i])));
        int flag = c.stopFlag;
        CTestHandler handler;
        handler.SetStopFlag(&flag);

        bool succeeded = false;
        const int pumps = PumpsDuring([&] {
            if (c.add) {
                CDib* frame = NewFrame(99);
                // A refused frame stays with the caller, which deletes it.
                succeeded = q.Add(frame, 1, c.limit, &handler);
                if (!succeeded)
                    delete frame;
            } else {
                CDib* frame = q.Remove(1, c.limit, &handler);
                succeeded = frame != nullptr;
                if (frame) {
                    // Whatever a waiting remove returns must be a valid frame.
                    EXPECT_TRUE(frame->IsValid());
                    delete frame;
                }
            }
        });
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(pumps, c.pumps);
        EXPECT_EQ(q.Size(), c.sizeAfter);
    }
}

TEST(ImageQueue, WaitingFormsWithoutWaitAreThePlainOnes)
{
    CQnImageQueue q;
    q.SetMaxSize(0);
    CTestHandler handler;
    int pumps = PumpsDuring([&] {
        CDib* frame = NewFrame(1);
        // With waiting off, both calls behave like the plain forms: the add fails at once, the
        // remove returns null, and nothing is pumped.
        EXPECT_FALSE(q.Add(frame, false, &handler));
        delete frame;
        EXPECT_EQ(q.Remove(false, &handler), nullptr);
    });
    EXPECT_EQ(pumps, 0);
}

TEST(ImageQueue, StopFlagSetWhileWaitingRemoveSleepsEndsIt)
{
    CQnImageQueue q;
    q.SetWaitMilliSec(20);
    int flag = 0;
    CTestHandler handler;
    handler.SetStopFlag(&flag);
    std::atomic<bool> done{false};
    // Starts as a non-null marker, so a null afterwards shows that Remove really returned null.
    CDib* got = reinterpret_cast<CDib*>(1);
    std::thread consumer([&] {
        got = q.Remove(true, &handler);
        done = true;
    });
    // Written through atomic_ref, since the consumer thread reads the flag while this thread
    // writes it. Whether the flag lands before or during the wait, the remove must return null.
    std::atomic_ref<int>(flag).store(1, std::memory_order_relaxed);
    consumer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(got, nullptr);
}

// A stop flag set during a long wait ends it well before its time: the
// waiting Remove (interval 5000 ms) and the idle wait for an image.
TEST(ImageQueue, StopFlagEndsALongWaitEarly)
{
    struct Wait {
        const char* what;
        std::function<void(CQnImageQueue&, CQnThreadHandler*)> call;
    };
    const Wait waits[] = {
        {"Remove", [](CQnImageQueue& q, CQnThreadHandler* h) { EXPECT_EQ(q.Remove(true, h), nullptr); }},
        {"WaitForImage", [](CQnImageQueue& q, CQnThreadHandler* h) { EXPECT_FALSE(q.WaitForImage(5000, h)); }},
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.what);
        CQnImageQueue q;
        q.SetWaitMilliSec(5000);
        int flag = 0;
        CTestHandler handler;
        handler.SetStopFlag(&flag);
        std::atomic<bool> waiting{false}, done{false};
        std::thread consumer([&] {
            waiting = true;
            w.call(q, &handler);
            done = true;
        });
        // Waits until the consumer thread has started, so the flag is most likely set while the
        // long wait is already under way.
        ASSERT_TRUE(PumpUntil([&] { return waiting.load(); }));
        std::atomic_ref<int>(flag).store(1, std::memory_order_relaxed);
        // Far below the wait, with room for a loaded sanitizer run.
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 1000));
        consumer.join();
    }
}

// Stored intervals are held to what the settings dialog accepts.
TEST(ImageQueue, LoadedIntervalIsHeldToTheDialogRange)
{
    // Each row is a stored interval and what loading gives: 0 becomes 1, 5000 stays, 60001 and
    // 0x80000000 become 60000. Loaded values end up between 1 and 60000.
    const std::pair<DWORD, DWORD> rows[] = {{0, 1}, {5000, 5000}, {60001, 60000}, {0x80000000u, 60000}};
    for (const auto& [stored, loaded] : rows) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            // The record's order: maximum size 10, wait limit -1, then the interval under test.
            ar << 10 << -1 << stored;
        }
        file.SeekToBegin();
        CQnImageQueue q;
        CArchive ar(&file, CArchive::load);
        EXPECT_TRUE(q.LoadConfig(ar));
        EXPECT_EQ(q.GetWaitMilliSec(), loaded) << stored;
    }
}

// A waiting call notices a new frame at once, not at the end of its
// interval: with a ten-minute interval, a thousand hand-overs in which the
// consumer runs ahead and waits must still finish within a minute.
TEST(ImageQueue, WaitingRemoveWakesWhenAFrameArrives)
{
    // Held by shared_ptr because a consumer detached on timeout may outlive this test; the copy it
    // captured keeps the queue, flag and handler alive.
    struct Shared {
        CQnImageQueue q;
        int flag = 0;
        CTestHandler handler;
        std::atomic<int> ack{-1};
    };
    auto shared = std::make_shared<Shared>();
    shared->q.SetWaitMilliSec(600000);
    shared->handler.SetStopFlag(&shared->flag);
    std::thread consumer([shared] {
        for (int i = 0; i < 1000; ++i) {
            CDib* frame = shared->q.Remove(true, &shared->handler);
            // A null frame ends the consumer early. The main loop then times out on the missing
            // acknowledgement.
            if (!frame)
                return;
            shared->ack = FrameSequence(frame);
            delete frame;
        }
    });
    bool inTime = true;
    // Each frame is added only after the previous one is acknowledged, so the consumer is usually
    // already waiting when the frame arrives. A single missed wake-up would cost the full
    // ten-minute interval and blow the 60-second limit.
    for (int i = 0; i < 1000 && inTime; ++i) {
        ASSERT_TRUE(shared->q.Add(NewFrame(i)));
        inTime = PumpUntil([&] { return shared->ack.load() == i; }, 60000);
    }
    if (!inTime) {
        // Detached rather than joined, since the consumer may sit in a ten-minute wait.
        consumer.detach();
        FAIL() << "the waiting remove slept through an added frame";
    }
    consumer.join();
}

TEST(ImageQueue, SettingsRecordIsThreeLittleEndianInts)
{
    CQnImageQueue q;
    q.SetMaxSize(-1);
    q.SetWaitLimit(-1);
    q.SetWaitMilliSec(100);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(q.SaveConfig(ar));
        // Closing flushes the archive into the memory file before Bytes reads it.
        ar.Close();
    }
    // Maximum size -1 and wait limit -1 are each four 0xFF bytes. An interval of 100 is 64 00 00
    // 00, low byte first.
    const std::vector<unsigned char> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(file), expected);

    CQnImageQueue loaded;
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        EXPECT_TRUE(loaded.LoadConfig(ar));
    }
    EXPECT_EQ(loaded.GetMaxSize(), -1);
    EXPECT_EQ(loaded.GetWaitLimit(), -1);
    EXPECT_EQ(loaded.GetWaitMilliSec(), 100u);

    CQnImageQueue defaults;
    CMemFile other;
    {
        CArchive ar(&other, CArchive::store);
        defaults.SaveConfig(ar);
    }
    // The defaults of a new queue: maximum size 10, wait limit -1, interval 100.
    const std::vector<unsigned char> expectedDefaults = {0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(other), expectedDefaults);
}

struct SConfigSeen {
    std::string size, tries, interval;
    // -1 and true mark fields that the driver never filled in.
    int sizeBox = -1, waitBox = -1;
    bool sizeEnabled = true, triesEnabled = true;
};

// Runs q.Config() while a driver reads the dialog once it is up, types
// `size`/`tries`/`interval` (null: leave), sets the boxes (-1: leave) and
// presses `button`.
bool RunConfig(CQnImageQueue& q, SConfigSeen& seen, const char* size, const char* tries, const char* interval,
               int sizeBox, int waitBox, int button)
{
    // Config runs modally on this thread, so the driver reads the dialog, then fills it in and
    // presses a button from its step.
    CStepWindow driver;
    driver.step = [&]() {
        CWnd* dlg = CWnd::FromHandle(::FindWindow(nullptr, "CQnImageQueue::Config()"));
        if (dlg == nullptr)
            return false;
        CString text;
        dlg->GetDlgItemText(IDC_IQ_MAXSIZE, text);
        seen.size = (LPCTSTR)text;
        dlg->GetDlgItemText(IDC_IQ_WAITTIMES, text);
        seen.tries = (LPCTSTR)text;
        dlg->GetDlgItemText(IDC_IQ_WAITMS, text);
        seen.interval = (LPCTSTR)text;
        CButton* sizeCheck = static_cast<CButton*>(dlg->GetDlgItem(IDC_IQ_UNLIMIT_SIZE));
        CButton* waitCheck = static_cast<CButton*>(dlg->GetDlgItem(IDC_IQ_WAIT_NOLIMIT));
        seen.sizeBox = sizeCheck->GetCheck();
        seen.waitBox = waitCheck->GetCheck();
        seen.sizeEnabled = dlg->GetDlgItem(IDC_IQ_MAXSIZE)->IsWindowEnabled() != FALSE;
        seen.triesEnabled = dlg->GetDlgItem(IDC_IQ_WAITTIMES)->IsWindowEnabled() != FALSE;
        if (size)
            dlg->SetDlgItemText(IDC_IQ_MAXSIZE, size);
        if (tries)
            dlg->SetDlgItemText(IDC_IQ_WAITTIMES, tries);
        if (interval)
            dlg->SetDlgItemText(IDC_IQ_WAITMS, interval);
        if (sizeBox >= 0)
            sizeCheck->SetCheck(sizeBox);
        if (waitBox >= 0)
            waitCheck->SetCheck(waitBox);
        // Sends the button's click as WM_COMMAND, which ends the dialog with that button.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        return true;
    };
    // Opened before Config, since Config does not return until the dialog closes.
    EXPECT_TRUE(driver.Open());
    const bool result = q.Config();
    driver.DestroyWindow();
    return result;
}

// Unlimited values show as 5 and 20 with their boxes ticked (and their
// edits disabled); cancelling changes nothing.
TEST(ImageQueue, ConfigShowsUnlimitedValuesAsDefaultsAndCancelChangesNothing)
{
    CQnImageQueue q;
    q.SetMaxSize(-1);
    SConfigSeen seen;
    // Values typed before Cancel are discarded. The limits stay -1 and the interval stays 100.
    EXPECT_FALSE(RunConfig(q, seen, "7", "3", "9", 0, 0, IDCANCEL));
    EXPECT_EQ(seen.size, "5");
    EXPECT_EQ(seen.tries, "20");
    EXPECT_EQ(seen.interval, "100");
    EXPECT_EQ(seen.sizeBox, BST_CHECKED);
    EXPECT_EQ(seen.waitBox, BST_CHECKED);
    EXPECT_FALSE(seen.sizeEnabled);
    EXPECT_FALSE(seen.triesEnabled);
    EXPECT_EQ(q.GetMaxSize(), -1);
    EXPECT_EQ(q.GetWaitLimit(), -1);
    EXPECT_EQ(q.GetWaitMilliSec(), 100u);
}

TEST(ImageQueue, ConfigOkTakesTheEnteredValuesOrMinusOneForATickedBox)
{
    struct {
        int sizeBox, waitBox;
        int maxSize, waitLimit;
    } cases[] = {
        {0, 0, 12, 4},
        {1, 0, -1, 4},
        {0, 1, 12, -1},
    };
    for (const auto& c : cases) {
        CQnImageQueue q;
        q.SetMaxSize(3);
        q.SetWaitLimit(2);
        q.SetWaitMilliSec(40);
        SConfigSeen seen;
        // The dialog first shows the current 3, 2 and 40 with the size box clear. On OK a ticked
        // box stores -1 in place of the typed number, while the interval always takes the typed
        // 250.
        EXPECT_TRUE(RunConfig(q, seen, "12", "4", "250", c.sizeBox, c.waitBox, IDOK));
        EXPECT_EQ(seen.size, "3");
        EXPECT_EQ(seen.tries, "2");
        EXPECT_EQ(seen.interval, "40");
        EXPECT_EQ(seen.sizeBox, BST_UNCHECKED);
        EXPECT_EQ(q.GetMaxSize(), c.maxSize);
        EXPECT_EQ(q.GetWaitLimit(), c.waitLimit);
        EXPECT_EQ(q.GetWaitMilliSec(), 250u);
    }
}

// A producing and a consuming handler run by the thread array pass frames
// through a queue of three; every frame arrives once, in order.
TEST(ImageQueue, TenThousandFramesPassBetweenTwoHandlersNothingLostOrDuplicated)
{
    constexpr int kFrames = 10000;
    CQnImageQueue q;
    q.SetMaxSize(3);

    CTestHandler producer("Producer");
    // Adds wait for room in the queue of three. After its frames are sent, the producer keeps
    // calling Size until stopped, so it goes on touching the queue alongside the consumer.
    producer.loop = [&](CTestHandler& self) -> unsigned {
        for (int i = 0; i < kFrames && !self.RequestStop(); ++i) {
            CDib* frame = NewFrame(i);
            if (!q.Add(frame, true, &self))
                delete frame;
        }
        while (!self.RequestStop())
            q.Size();
        return 0;
    };
    // Only the consumer thread writes this vector, and it is read only after Stop. The atomic
    // count is what the GUI thread polls meanwhile.
    std::vector<int> received;
    std::atomic<int> receivedCount{0};
    CTestHandler consumer("Consumer");
    consumer.loop = [&](CTestHandler& self) -> unsigned {
        while (!self.RequestStop()) {
            CDib* frame = q.Remove(true, &self);
            if (!frame)
                continue;
            received.push_back(FrameSequence(frame));
            receivedCount.fetch_add(1);
            delete frame;
        }
        return 0;
    };

    CQnThreadArray array;
    ASSERT_TRUE(array.Add(&producer));
    ASSERT_TRUE(array.Add(&consumer));
    ASSERT_TRUE(array.Run());
    // The canvas's hover hint reads the size on the GUI thread meanwhile.
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Checked from the GUI thread while both handlers run: the size never passes the bound
            // of 3.
            EXPECT_LE(q.Size(), 3);
            return receivedCount.load() == kFrames;
        },
        60000));
    // Stopped before `received` is read, so no push can race with the checks.
    ASSERT_TRUE(array.Stop());

    ASSERT_EQ(received.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(received[i], i) << "frame " << i;
    EXPECT_EQ(q.Size(), 0);
}

} // namespace
