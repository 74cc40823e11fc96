// The partial-file helpers, the resume trailer and the worker protocol that
// every engine shares (stop, abandon, download numbers, the file lock).
#include "media/download/downloadengine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "downloadtestutil.h"
#include "testwait.h"

using namespace qvtest;

namespace {

TEST(ResumeTrailer, ReadWriteRemoveOverFileShapes) {
    CTempFolder dir;
    const std::string path = dir.Path("a.kx");
    const std::string data(100, 'x');
    DWORD value = 0;

    // Shorter than a trailer: nothing reads, nothing is written.
    WriteFile(path, std::string(23, 'y'));
    EXPECT_FALSE(ReadResumeTrailer(path, value));
    EXPECT_FALSE(WriteResumeTrailer(path, 5, FALSE));
    EXPECT_FALSE(RemoveResumeTrailer(path));
    EXPECT_EQ(ReadFile(path), std::string(23, 'y'));
    EXPECT_FALSE(ReadResumeTrailer(dir.Path("missing"), value));

    // Two writes leave one trailer with the second value; removing restores the data.
    WriteFile(path, data);
    EXPECT_FALSE(ReadResumeTrailer(path, value));
    ASSERT_TRUE(WriteResumeTrailer(path, 7, FALSE));
    ASSERT_TRUE(WriteResumeTrailer(path, 0x01020304, FALSE));
    EXPECT_EQ(FileSizeIfExists(path), 124);
    ASSERT_TRUE(ReadResumeTrailer(path, value));
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_EQ(ReadFile(path).substr(100), ResumeTrailer(0x01020304));
    EXPECT_EQ(ReadFile(path).substr(120), std::string("\x04\x03\x02\x01", 4));
    ASSERT_TRUE(RemoveResumeTrailer(path));
    EXPECT_EQ(ReadFile(path), data);
    EXPECT_FALSE(RemoveResumeTrailer(path));

    // Minus one: 1 is stored as 0, and 0 stays 0 (never wraps round).
    ASSERT_TRUE(WriteResumeTrailer(path, 1, TRUE));
    ASSERT_TRUE(ReadResumeTrailer(path, value));
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(WriteResumeTrailer(path, 0, TRUE));
    ASSERT_TRUE(ReadResumeTrailer(path, value));
    EXPECT_EQ(value, 0u);

    // The marker without its terminating zero is data, so a write appends.
    std::string fake = ResumeTrailer(9);
    fake[11] = 'Z';
    WriteFile(path, data + fake);
    EXPECT_FALSE(ReadResumeTrailer(path, value));
    ASSERT_TRUE(WriteResumeTrailer(path, 3, FALSE));
    EXPECT_EQ(FileSizeIfExists(path), 148);
    ASSERT_TRUE(ReadResumeTrailer(path, value));
    EXPECT_EQ(value, 3u);
}

TEST(DownloadFiles, RenameNeverReplacesAndWriteAppends) {
    CTempFolder dir;
    WriteFile(dir.Path("old"), "old");
    WriteFile(dir.Path("new"), "new");
    EXPECT_FALSE(RenameFile(dir.Path("old"), dir.Path("new")));
    EXPECT_EQ(ReadFile(dir.Path("old")), "old");
    EXPECT_EQ(ReadFile(dir.Path("new")), "new");
    EXPECT_TRUE(RenameFile(dir.Path("old"), dir.Path("free")));
    EXPECT_FALSE(FileExists(dir.Path("old")));
    EXPECT_EQ(ReadFile(dir.Path("free")), "old");

    EXPECT_EQ(WriteFileAt(dir.Path("w"), 0, FileOrigin::End, "ab", 2), 1);
    EXPECT_EQ(WriteFileAt(dir.Path("w"), 0, FileOrigin::End, "cd", 2), 1);
    EXPECT_EQ(WriteFileAt(dir.Path("w"), 1, FileOrigin::Begin, "X", 1), 1);
    EXPECT_EQ(ReadFile(dir.Path("w")), "aXcd");
    EXPECT_EQ(WriteFileAt(dir.Path("no/such/dir"), 0, FileOrigin::End, "x", 1), -1);
    EXPECT_EQ(FileSizeIfExists(dir.Path("no/such/dir")), 0);
}

// Blocks go through the buffer: whatever works on the file by its path (the
// resume trailer) and whatever ends the download finds every block in the
// file first, and every block is told before the end.
TEST(DownloadJob, BufferedBlocksAreInTheFileBeforeTheTrailerAndTheEnd) {
    CTempFolder dir;
    CDownloadOwner owner;
    const std::string path = dir.Path("f.kx");
    CMediaDownloadJob job(owner.Hwnd(), 1, path);
    ASSERT_TRUE(job.OpenPartial());
    const std::string body = TestBytes(200000, 3);
    for (size_t at = 0; at < body.size(); at += 1000) ASSERT_TRUE(job.Append(&body[at], 1000));
    EXPECT_EQ(job.PartialSize(), static_cast<std::int64_t>(body.size()));

    // A fault: the trailer goes after the last block.
    ASSERT_TRUE(job.WithPartial([](const std::string& p) { WriteResumeTrailer(p, 7, FALSE); }));
    EXPECT_TRUE(job.NotifyFailure(DOWNLOAD_FAILED_CUT, "test"));
    owner.Drain(50);
    DWORD value = 0;
    ASSERT_TRUE(ReadResumeTrailer(path, value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(ReadFile(path) == body + ResumeTrailer(7));
    EXPECT_EQ(owner.Shape(), "PF");
    EXPECT_EQ(owner.Progress(), body.size());
    EXPECT_EQ(owner.First(WM_DOWNLOAD_FAILED), static_cast<std::int64_t>(DOWNLOAD_FAILED_CUT));
}

// An engine whose worker the test drives: it writes one block, then waits
// for the test's signal, ignoring the stop flag if told to.
class CScriptedEngine : public CDownloadEngineBase {
public:
    ~CScriptedEngine() override { Stop(); }
    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL,
              const std::string&, const std::string&) override {
        InitCommon(owner, url, target);
        return TRUE;
    }
    std::shared_ptr<std::atomic<int>> release = std::make_shared<std::atomic<int>>(0);
    // Set once the worker has done everything it tries after its release.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    bool ignoreStop = false;

protected:
    DownloadWorker MakeWorker(BOOL) override {
        auto rel = release;
        auto fin = finished;
        bool deaf = ignoreStop;
        return [rel, fin, deaf](CMediaDownloadJob& job) {
            job.Notify(WM_DOWNLOAD_OFFSET, 0);
            job.Append("first", 5);  // the first block is told at once
            while (!*rel && (deaf || !job.IsStopped()))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // A worker that wakes after being abandoned finds nothing to touch.
            job.Append("late", 4);
            job.Notify(WM_DOWNLOAD_DONE, 0);
            *fin = true;
        };
    }
};

TEST(DownloadWorker, AbandonedWorkerNeverWritesOrPostsAgain) {
    CTempFolder dir;
    CDownloadOwner owner;
    CScriptedEngine engine;
    engine.ignoreStop = true;
    engine.SetStopTimeout(std::chrono::milliseconds(100));
    ASSERT_TRUE(engine.Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(engine.Start(FALSE));
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 5000);
    auto release = engine.release;
    auto finished = engine.finished;

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.Stop());  // abandoned
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(engine.IsRunning());

    // A new download takes the partial file over at once (the lock went with
    // the abandoned worker's rights), and the old worker then wakes up.
    CScriptedEngine next;
    ASSERT_TRUE(next.Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(next.Start(FALSE));
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 2; }, 5000);
    // The old worker wakes and has tried to write and to post before the
    // new one goes on.
    *release = 1;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return finished->load(); }, 10000));
    *next.release = 1;
    owner.WaitForEnd();
    owner.Drain(100);
    EXPECT_EQ(ReadFile(dir.Path("f.kx")), "firstfirstlate");
    EXPECT_EQ(owner.Count(WM_DOWNLOAD_DONE), 1u);
    EXPECT_EQ(owner.Progress(), 14u);
}

// An engine that goes while its worker is stuck does not wait for it there
// (on its owner's thread); the worker still ends and finds nothing to touch.
TEST(DownloadWorker, AnEngineThatGoesLeavesItsStuckWorkerToEnd) {
    CTempFolder dir;
    CDownloadOwner owner;
    auto engine = std::make_unique<CScriptedEngine>();
    engine->ignoreStop = true;
    engine->SetStopTimeout(std::chrono::milliseconds(50));
    ASSERT_TRUE(engine->Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(engine->Start(FALSE));
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 5000);
    auto release = engine->release;
    auto finished = engine->finished;
    {
        qvtest::CHangGuard guard("the end of an engine with a stuck worker",
                                 std::chrono::seconds(20));
        engine.reset();
    }
    *release = 1;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return finished->load(); }, 10000));
    owner.Drain(50);
    EXPECT_EQ(ReadFile(dir.Path("f.kx")), "first");
    EXPECT_EQ(owner.Count(WM_DOWNLOAD_DONE), 0u);
}

TEST(DownloadWorker, NumbersTellDownloadsApartAndAPartialFileHasOneDownload) {
    CTempFolder dir;
    CDownloadOwner owner;
    CScriptedEngine a, b;
    ASSERT_TRUE(a.Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(b.Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(a.Start(FALSE));
    EXPECT_FALSE(b.Start(FALSE)) << "a second download on the same partial file";
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 5000);
    LPARAM first = owner.Messages().back().lParam;
    EXPECT_TRUE(a.IsCurrentMessage(first));

    // A new Start stops the running one; its queued messages are now stale.
    ASSERT_TRUE(a.Start(FALSE));
    EXPECT_FALSE(a.IsCurrentMessage(first));
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 2; }, 5000);
    EXPECT_TRUE(a.IsCurrentMessage(owner.Messages().back().lParam));
    *a.release = 1;
    ASSERT_TRUE(owner.WaitForEnd());
    EXPECT_TRUE(a.IsCurrentMessage(owner.Messages().back().lParam));

    // Stop without a worker changes nothing.
    CScriptedEngine idle;
    EXPECT_FALSE(idle.Stop());
}

TEST(DownloadWorker, OwnerGoneMeansNoMessagesAndNoCrash) {
    CTempFolder dir;
    CDownloadOwner owner;
    CScriptedEngine engine;
    ASSERT_TRUE(engine.Init(owner.Hwnd(), "x://y", dir.Path("f"), FALSE, "", ""));
    ASSERT_TRUE(engine.Start(FALSE));
    owner.Loop().RunUntil([&] { return owner.Count(WM_DOWNLOAD_PROGRESS) == 1; }, 5000);
    owner.DestroyWindow();
    owner.Clear();
    *engine.release = 1;
    EXPECT_TRUE(engine.Stop());
    owner.Drain(50);
    EXPECT_TRUE(owner.Messages().empty());
}

}  // namespace
