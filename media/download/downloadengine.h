// The download engines' common interface, their owner messages, the partial
// file convention with its resume trailer, and the worker machinery every
// engine runs on.
//
// An engine downloads one address at a time on a worker thread into the
// partial file, target + ".kx", and reports to its owner window with posted
// messages. The owner renames the partial file after WM_DOWNLOAD_DONE.
//
// Every message of one download carries that download's number in lParam;
// the owner passes lParam to IsCurrentMessage and ignores a message of an
// earlier download that was still queued when the next one started.
//
// The partial file is written through a buffer, and progress is reported at
// most every 100 ms: a WM_DOWNLOAD_PROGRESS counts the bytes appended since
// the last one, and is posted only once they are in the file, so every byte
// the owner heard of is on disk. Before any other message and before any
// work on the file by its path (the resume trailer), the buffer is written
// out: a download that fails or stops keeps every byte it received.
//
// Stop waits for the worker for a bounded time (briefly when every byte is
// in already); every wait of a worker ends at a stop (the transfer's sockets
// are shut down, the socket layer's waits look at the stop flag). A worker
// that misses it all the same is left to end by itself, but it can no longer
// write to the partial file or post anything: from the moment Stop returns,
// nothing of that download touches the file or the owner again. Its thread
// goes to the thread keeper (threadkeeper.h), which joins it once it has
// ended. A download that had every byte when it was stopped is whole, and
// HasCompleted says so.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

// wParam = expected size of the complete file; posted at most once, before the data.
constexpr UINT WM_DOWNLOAD_TOTAL = 0x1275;
// wParam = number of bytes just appended to the partial file.
constexpr UINT WM_DOWNLOAD_PROGRESS = 0x1276;
// The partial file holds the complete download.
constexpr UINT WM_DOWNLOAD_DONE = 0x1277;
// The download ended without completing; wParam says why (below).
constexpr UINT WM_DOWNLOAD_FAILED = 0x1278;
// wParam = bytes the partial file held when the transfer began; posted once,
// before the first WM_DOWNLOAD_PROGRESS.
constexpr UINT WM_DOWNLOAD_OFFSET = 0x1279;

// The suffix of partial files; other parts of the program do not list them.
inline constexpr const char* DOWNLOAD_PARTIAL_SUFFIX = ".kx";

// Why a download failed: wParam of WM_DOWNLOAD_FAILED.
enum : WPARAM {
    DOWNLOAD_FAILED_UNKNOWN = 0,
    DOWNLOAD_FAILED_REFUSED = 1,      // the server refused the connection
    DOWNLOAD_FAILED_NO_RESPONSE = 2,  // no connection or no answer in time
    DOWNLOAD_FAILED_NO_HOST = 3,      // the server's name gives no address
    DOWNLOAD_FAILED_CUT = 4,          // the connection ended before the file did
    DOWNLOAD_FAILED_BAD_REPLY = 5,    // the server broke its protocol
    DOWNLOAD_FAILED_FILE = 6,         // the partial file could not be written
    DOWNLOAD_FAILED_OFFLINE = 7,      // the program works offline
    DOWNLOAD_FAILED_PROXY = 8,        // the proxy refused to carry the connection
};
// A status the server answered (HTTP, FTP or RTSP) is this plus the status.
constexpr WPARAM DOWNLOAD_FAILED_STATUS = 0x10000;
// The partial file could not be written for the system's reason: this plus
// the errno (a full disk is ENOSPC).
constexpr WPARAM DOWNLOAD_FAILED_FILE_ERRNO = 0x20000;
inline WPARAM DownloadFailedStatus(long status) {
    return DOWNLOAD_FAILED_STATUS +
           static_cast<WPARAM>(status > 0 && status < 0x10000 ? status : 0);
}
// The status in a reason, 0 when it is none.
inline int DownloadFailureStatus(WPARAM reason) {
    return reason > DOWNLOAD_FAILED_STATUS && reason < 2 * DOWNLOAD_FAILED_STATUS
               ? static_cast<int>(reason - DOWNLOAD_FAILED_STATUS)
               : 0;
}
inline WPARAM DownloadFailedFile(int err) {
    return err > 0 && err < 0x10000 ? DOWNLOAD_FAILED_FILE_ERRNO + static_cast<WPARAM>(err)
                                    : DOWNLOAD_FAILED_FILE;
}
// The errno of a file failure, 0 when the reason is no such failure.
inline int DownloadFailureErrno(WPARAM reason) {
    return reason > DOWNLOAD_FAILED_FILE_ERRNO && reason < DOWNLOAD_FAILED_FILE_ERRNO + 0x10000
               ? static_cast<int>(reason - DOWNLOAD_FAILED_FILE_ERRNO)
               : 0;
}
// The reason of a failed socket step by its errno (the socket layer sets
// ETIMEDOUT for a wait that ran out, ECONNRESET for a peer that closed
// early, EPROTO for a message that breaks the protocol).
WPARAM DownloadFailureOfErrno(int err);
// A few words for the log (a file failure with the system's reason).
std::string DownloadFailureName(WPARAM reason);

// The address without "user:password@".
std::string StripUrlCredentials(const std::string& url);
// The address as the log names it: without user information, query and
// fragment, which may carry secrets.
std::string DownloadLogAddress(const std::string& url);

class CDownloadEngine {
public:
    virtual ~CDownloadEngine() = default;
    // Keeps the arguments and prepares the engine's view of the address.
    // FALSE when this engine cannot use the address; starts nothing.
    virtual BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
                      const std::string& user, const std::string& password) = 0;
    // Stops a running download, then starts a new one. FALSE when the worker
    // could not start or the partial file is in use by another download.
    virtual BOOL Start(BOOL resume) = 0;
    // TRUE when a running worker ended within the wait; FALSE when none ran
    // or it had to be abandoned.
    virtual BOOL Stop() = 0;
    // TRUE when a message with this lParam belongs to the latest download.
    virtual BOOL IsCurrentMessage(LPARAM lParam) const = 0;
};

// File helpers shared by the engines and their owners. Sizes are 64-bit.
BOOL FileExists(const std::string& path);
// 0 when the path does not name a regular file.
std::int64_t FileSizeIfExists(const std::string& path);
enum class FileOrigin { Begin, Current, End };
// Creates the file when missing (never truncates), seeks and writes the
// whole block. 1 on success, -1 on any failure.
int WriteFileAt(const std::string& path, std::int64_t offset, FileOrigin origin, const void* data,
                std::size_t length);
// Renames; FALSE when the new path exists (it is never replaced) or on error.
BOOL RenameFile(const std::string& oldPath, const std::string& newPath);

// The 24-byte trailer at the end of a partial stream download: "FLAG_MMS_KX",
// nine zero bytes, the resume value as a little-endian 32-bit integer. A file
// shorter than 24 bytes has none and never gets one.
BOOL ReadResumeTrailer(const std::string& path, DWORD& value);
// Replaces the trailer's value, or appends a trailer when the file has none.
// With minusOne set the stored value is value - 1 (never below 0).
BOOL WriteResumeTrailer(const std::string& path, DWORD value, BOOL minusOne);
// After a worker that had to be abandoned: the trailer of an existing file
// is made to say value (a missing or different one is written).
void KeepResumeTrailer(const std::string& path, DWORD value);
// Cuts the trailer off; FALSE when the file has none.
BOOL RemoveResumeTrailer(const std::string& path);
// The trailer bytes for a value.
std::string ResumeTrailer(DWORD value);

// What one running download shares between its worker and its engine. The
// worker holds it through a shared pointer, so it stays valid when an
// abandoned worker outlives its engine.
class CMediaDownloadJob {
public:
    // logName names the download in the log (DownloadLogAddress).
    CMediaDownloadJob(HWND owner, LPARAM generation, std::string partialPath,
                      std::string logName = std::string());
    ~CMediaDownloadJob();
    CMediaDownloadJob(const CMediaDownloadJob&) = delete;
    CMediaDownloadJob& operator=(const CMediaDownloadJob&) = delete;

    // Set by Stop; the worker reads it between steps and at every block.
    bool IsStopped() const { return m_stop.load(std::memory_order_acquire) != 0; }
    // Stop flag for polled waits of the socket layer.
    const std::atomic<int>& StopFlag() const { return m_stop; }

    const std::string& PartialPath() const { return m_partialPath; }

    // Opens the partial file (created when missing) and locks it for this
    // download. FALSE when it cannot be opened or another download holds it.
    bool OpenPartial();
    // Size of the open partial file with what waits in the buffer, or -1.
    std::int64_t PartialSize() const;
    // Cuts the partial file to the length (0: a download that starts
    // afresh); what waits in the buffer is written first.
    bool TruncatePartial(std::int64_t length = 0);
    // Appends the whole block; false once the download was stopped or
    // abandoned, or when the write fails. The bytes count as progress
    // unless counted is false (a header the offset already counts).
    bool Append(const void* data, std::size_t length, bool counted = true);
    // Tells the bytes appended since the last report once it is due, for a
    // transfer that waits between blocks (its last block, the server's
    // closing word still to come).
    void ReportIfDue();
    // Runs fn with the partial path while this download still owns the file
    // (for path-based work such as the resume trailer), the buffer written
    // out first; false when it no longer does.
    bool WithPartial(const std::function<void(const std::string& path)>& fn);
    // Writes out the buffer, reports what is left, and closes the partial
    // file (the lock goes with it). A download that did not complete leaves
    // no empty partial file behind. False when the last bytes could not be
    // written.
    bool ClosePartial(bool completed);
    // The partial file holds the whole download: it is written out and
    // closed, and WM_DOWNLOAD_DONE is posted (unless the download was
    // stopped meanwhile: the engine then tells its owner by HasCompleted).
    // When the last bytes cannot be written the download fails instead
    // (NotifyFailure); false then.
    bool Complete();
    // Complete ran to its end: the file is whole.
    bool IsComplete() const;
    // The worker says that every byte of the file has been appended (the
    // transfer may still wait for the server's closing word).
    void SetAllIn(bool allIn);

    // Posts to the owner with this download's number, after the progress
    // still to report; dropped once stopped.
    bool Notify(UINT msg, WPARAM wParam);
    // Closes the partial file, then, unless stopped, logs the failure (the
    // detail, or the reason's name) and posts WM_DOWNLOAD_FAILED with the
    // reason: the owner may use the file as soon as it hears of the end. A
    // DOWNLOAD_FAILED_FILE after a write the system refused becomes
    // DownloadFailedFile(errno), and the log names the system's reason.
    bool NotifyFailure(WPARAM reason = DOWNLOAD_FAILED_UNKNOWN,
                       const std::string& detail = std::string());

    // A socket of the transfer: shut down by a stop. CloseSocket closes it
    // (also one the job never heard of); a stop never reaches a descriptor
    // closed already.
    void AddSocket(int fd);
    void CloseSocket(int fd);

    // Engine side. Sets the stop flag and shuts the transfer's sockets down.
    void RequestStop();
    // No writes, no messages from now on; what was appended goes into the
    // file first. True when that made the file whole (SetAllIn).
    bool Revoke();
    bool IsAllIn() const;
    void MarkFinished();
    bool WaitFinished(std::chrono::milliseconds timeout);
    bool IsFinished() const;

private:
    bool FlushLocked();
    void ReportLocked(std::chrono::steady_clock::time_point now);
    bool PostLocked(UINT msg, WPARAM wParam);

    const HWND m_owner;
    const LPARAM m_generation;
    const std::string m_partialPath;
    const std::string m_logName;
    std::atomic<int> m_stop{0};
    mutable std::mutex m_mutex;  // guards the fields below
    bool m_revoked = false;
    bool m_complete = false;
    bool m_allIn = false;
    int m_fileErrno = 0;  // of the last write or truncation the system refused
    int m_fd = -1;
    std::vector<int> m_sockets;  // of the transfer, open
    std::string m_pending;       // appended, not yet in the file
    std::uint64_t m_unreported = 0;
    // Never yet: the first block is told at once.
    std::chrono::steady_clock::time_point m_lastReport{};
    bool m_finished = false;
    std::condition_variable m_finishedCv;
};

// The name of a download's worker thread.
constexpr char kDownloadThreadName[] = "qv-download";

// The worker routine of one download: runs on its own thread with the job.
using DownloadWorker = std::function<void(CMediaDownloadJob& job)>;

// What the engines have in common: the owner, the partial path, the worker
// thread with its bounded stop, and the download numbers.
class CDownloadEngineBase : public CDownloadEngine {
public:
    CDownloadEngineBase() = default;
    ~CDownloadEngineBase() override;
    CDownloadEngineBase(const CDownloadEngineBase&) = delete;
    CDownloadEngineBase& operator=(const CDownloadEngineBase&) = delete;

    BOOL Start(BOOL resume) override;
    BOOL Stop() override;
    BOOL IsCurrentMessage(LPARAM lParam) const override;

    const std::string& SourceUrl() const { return m_url; }
    const std::string& PartialPath() const { return m_partialPath; }
    BOOL IsRunning() const { return m_thread.joinable(); }
    // After Stop: the download it ended had every byte in its partial file
    // (the stop came as the last bytes arrived), but its WM_DOWNLOAD_DONE
    // may never reach the owner. The owner finishes it as on that message.
    BOOL HasCompleted() const { return m_completed ? TRUE : FALSE; }

    // How long Stop waits for the worker (5000 ms; tests shorten it).
    void SetStopTimeout(std::chrono::milliseconds timeout) { m_stopTimeout = timeout; }
    // The network whose offline switch and transfer options the downloads
    // follow (CNetworkSettings::transport); until one is handed, the
    // engine's own (online, the default options).
    void SetNetwork(std::shared_ptr<const CHttpNetwork> network) { m_network = std::move(network); }

protected:
    // Keeps the common arguments of Init.
    void InitCommon(HWND owner, const std::string& url, const std::string& target);
    // Runs before the worker starts, on the owner's thread, with the partial
    // file open and locked: the engine's resume preparation. FALSE refuses
    // the start.
    virtual BOOL PrepareStart(CMediaDownloadJob& job, BOOL resume) { return TRUE; }
    // The worker of the next download; it must copy everything it uses, as
    // it may outlive the engine.
    virtual DownloadWorker MakeWorker(BOOL resume) = 0;
    // Runs after a worker ended or was abandoned, on the owner's thread.
    virtual void AfterStop(bool workerRan) {}

    std::string m_url;
    std::string m_partialPath;
    HWND m_owner = 0;
    BOOL m_resume = FALSE;
    // Never null; the workers keep their own reference.
    std::shared_ptr<const CHttpNetwork> m_network = std::make_shared<CHttpNetwork>();

private:
    // Hands the worker that missed its stop to the thread keeper.
    void Abandon();

    std::thread m_thread;
    std::shared_ptr<CMediaDownloadJob> m_job;
    LPARAM m_generation = 0;
    bool m_completed = false;
    std::chrono::milliseconds m_stopTimeout{5000};
};
