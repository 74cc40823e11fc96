/*
 * Runs a download on a worker thread that fills a locked partial file and posts its progress to
 * the owner window, and handles the resume trailer at that file's end. Start opens the file
 * through a new job, lets the engine prepare, and gives the job to the thread; Stop sets the job's
 * flag, waits, and revokes the job if the wait runs out. Worker and engine share the job, whose
 * mutex guards the descriptor, the buffer, the sockets and the end flags. Methods ending in Locked
 * expect the caller to hold that mutex, which must not be taken twice.
 */
#include "media/download/downloadengine.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/transport/httptransport.h"
#include "media/download/threadkeeper.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/smallthread.h"

namespace {

constexpr char kTrailerMarker[] = "FLAG_MMS_KX";
constexpr std::size_t kTrailerSize = 24;
// The buffer in front of the partial file, and how often progress is told.
constexpr std::size_t kWriteBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kDirectWriteBytes = std::size_t{64} << 10;
constexpr std::chrono::milliseconds kProgressInterval{100};
// How long Stop waits for a worker that has every byte already.
constexpr std::chrono::milliseconds kAllInStopWait{300};

// write may take only a part, so this goes on until the block is in. On failure some of the block
// may be in the file already, and errno holds the reason for the job to record.
bool WriteAll(int fd, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAllAt(int fd, void* data, std::size_t length, off_t offset) {
    char* p = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = ::pread(fd, p, length, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The compare covers 12 bytes, the 11 characters and their closing zero; the zeros after them are
// not looked at.
bool IsTrailer(const unsigned char* bytes) {
    // The zero-terminated text at the first byte must be exactly the marker.
    return std::memcmp(bytes, kTrailerMarker, sizeof(kTrailerMarker)) == 0;
}

// Opens the file and reads its last 24 bytes; -1 when it cannot (too short
// included). The descriptor stays open for the caller.
int OpenWithTail(const std::string& path, int flags, unsigned char* tail, off_t& size) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Size and tail come from the open descriptor, so both belong to one file even if the path is
    // renamed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(kTrailerSize) ||
        !ReadAllAt(fd, tail, kTrailerSize, st.st_size - static_cast<off_t>(kTrailerSize))) {
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

// Shifts give the same byte order on every machine: 300 becomes 2C 01 00 00.
void PutLe32(unsigned char* p, DWORD v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

WPARAM DownloadFailureOfErrno(int err) {
    switch (err) {
        case ECONNREFUSED:
            return DOWNLOAD_FAILED_REFUSED;
        case ETIMEDOUT:
            return DOWNLOAD_FAILED_NO_RESPONSE;
        case EHOSTUNREACH:
        case ENETUNREACH:
            return DOWNLOAD_FAILED_NO_HOST;
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
            return DOWNLOAD_FAILED_CUT;
        case EPROTO:
        case EBADMSG:
            return DOWNLOAD_FAILED_BAD_REPLY;
        default:
            return DOWNLOAD_FAILED_UNKNOWN;
    }
}

std::string DownloadFailureName(WPARAM reason) {
    // The coded ranges come before the plain reasons: 0x10000 + 404 gives "status 404". A file
    // failure with an errno calls this function again with the plain reason 6, which lies in
    // neither range and so ends in the switch.
    if (int status = DownloadFailureStatus(reason)) return "status " + std::to_string(status);
    if (int err = DownloadFailureErrno(reason))
        return ErrnoText(DownloadFailureName(DOWNLOAD_FAILED_FILE), err);
    switch (reason) {
        case DOWNLOAD_FAILED_REFUSED:
            return "connection refused";
        case DOWNLOAD_FAILED_NO_RESPONSE:
            return "no response";
        case DOWNLOAD_FAILED_NO_HOST:
            return "host not found";
        case DOWNLOAD_FAILED_CUT:
            return "connection cut";
        case DOWNLOAD_FAILED_BAD_REPLY:
            return "bad reply";
        case DOWNLOAD_FAILED_FILE:
            return "partial file not written";
        case DOWNLOAD_FAILED_OFFLINE:
            return "working offline";
        case DOWNLOAD_FAILED_PROXY:
            return "refused by the proxy";
        default:
            return "failed";
    }
}

std::string StripUrlCredentials(const std::string& url) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

std::string DownloadLogAddress(const std::string& url) {
    std::string out = StripUrlCredentials(url);
    return out.substr(0, out.find_first_of("?#"));
}

BOOL FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? TRUE : FALSE;
}

std::int64_t FileSizeIfExists(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

int WriteFileAt(const std::string& path, std::int64_t offset, FileOrigin origin, const void* data,
                std::size_t length) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // A fresh descriptor stands at 0, so Current acts like Begin here. With End a negative offset
    // goes back from the end; a write past the end leaves a gap that reads as zeros.
    int whence = origin == FileOrigin::Begin ? SEEK_SET
                 : origin == FileOrigin::End ? SEEK_END
                                             : SEEK_CUR;
    bool ok = ::lseek(fd, static_cast<off_t>(offset), whence) >= 0 && WriteAll(fd, data, length);
    if (::close(fd) != 0) ok = false;
    return ok ? 1 : -1;
}

BOOL RenameFile(const std::string& oldPath, const std::string& newPath) {
    if (oldPath.empty() || newPath.empty()) return FALSE;
    // rename() would replace an existing target: never do that.
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    // An existing target ends here; only a missing renameat2 or an unsupported flag goes on to the
    // link.
    if (errno != EINVAL && errno != ENOSYS) return FALSE;
    // A file system without the flag: a hard link fails on an existing name.
    if (::link(oldPath.c_str(), newPath.c_str()) != 0) return FALSE;
    ::unlink(oldPath.c_str());
    return TRUE;
}

std::string ResumeTrailer(DWORD value) {
    unsigned char bytes[kTrailerSize] = {};
    // The 11 characters go in without their zero, as the array is zeroed already; the value takes
    // bytes 20 to 23.
    std::memcpy(bytes, kTrailerMarker, sizeof(kTrailerMarker) - 1);
    PutLe32(bytes + 20, value);
    return std::string(reinterpret_cast<const char*>(bytes), kTrailerSize);
}

BOOL ReadResumeTrailer(const std::string& path, DWORD& value) {
    unsigned char tail[kTrailerSize];
    off_t size = 0;
    int fd = OpenWithTail(path, O_RDONLY, tail, size);
    if (fd < 0) return FALSE;
    ::close(fd);
    if (!IsTrailer(tail)) return FALSE;
    value = static_cast<DWORD>(tail[20]) | (static_cast<DWORD>(tail[21]) << 8) |
            (static_cast<DWORD>(tail[22]) << 16) | (static_cast<DWORD>(tail[23]) << 24);
    return TRUE;
}

BOOL WriteResumeTrailer(const std::string& path, DWORD value, BOOL minusOne) {
    unsigned char tail[kTrailerSize];
    off_t size = 0;
    // Opened without O_APPEND: with it Linux would let pwrite add to the end and ignore the
    // offset.
    int fd = OpenWithTail(path, O_RDWR, tail, size);
    if (fd < 0) return FALSE;
    // Below zero there is nothing to go back to: 0 means "from the start".
    DWORD stored = minusOne ? (value > 0 ? value - 1 : 0) : value;
    std::string trailer = ResumeTrailer(stored);
    // In a file of 1000 bytes the trailer goes to 976 when one is there already, otherwise to
    // 1000, so trailers do not pile up.
    off_t at = IsTrailer(tail) ? size - static_cast<off_t>(kTrailerSize) : size;
    bool ok = ::pwrite(fd, trailer.data(), kTrailerSize, at) == static_cast<ssize_t>(kTrailerSize);
    if (ok && at < size) ok = ::ftruncate(fd, at + static_cast<off_t>(kTrailerSize)) == 0;
    if (::close(fd) != 0) ok = false;
    return ok ? TRUE : FALSE;
}

// Reading first saves the write when the trailer already matches. This works by path, without the
// job's mutex, so the worker must have ended or been revoked before.
void KeepResumeTrailer(const std::string& path, DWORD value) {
    DWORD stored = 0;
    if (FileExists(path) && (!ReadResumeTrailer(path, stored) || stored != value))
        WriteResumeTrailer(path, value, FALSE);
}

BOOL RemoveResumeTrailer(const std::string& path) {
    unsigned char tail[kTrailerSize];
    off_t size = 0;
    int fd = OpenWithTail(path, O_RDWR, tail, size);
    if (fd < 0) return FALSE;
    bool ok = IsTrailer(tail) && ::ftruncate(fd, size - static_cast<off_t>(kTrailerSize)) == 0;
    ::close(fd);
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------

CMediaDownloadJob::CMediaDownloadJob(HWND owner, LPARAM generation, std::string partialPath,
                                     std::string logName)
    : m_owner(owner),
      m_generation(generation),
      m_partialPath(std::move(partialPath)),
      m_logName(logName.empty() ? m_partialPath : std::move(logName)) {}

CMediaDownloadJob::~CMediaDownloadJob() {
    if (m_fd >= 0) ::close(m_fd);
}

// m_fd is set only once the lock is held, so an open descriptor means the file is this download's.
// A second call then succeeds at once, and after Revoke the file is not opened again. The lock is
// advisory: the trailer functions can still open the path.
bool CMediaDownloadJob::OpenPartial() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked) return false;
    if (m_fd >= 0) return true;
    // Every write goes to the end, whatever work by path did to the file.
    int fd = ::open(m_partialPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One download per partial file: a second one would interleave its
    // blocks with ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

std::int64_t CMediaDownloadJob::PartialSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size) + static_cast<std::int64_t>(m_pending.size());
}

// The buffer is emptied even when the write failed: part of it may be in the file, and a second
// try would write that part twice. An empty buffer is a success even with no file open.
bool CMediaDownloadJob::FlushLocked() {
    if (m_pending.empty()) return true;
    const bool ok = m_fd >= 0 && WriteAll(m_fd, m_pending.data(), m_pending.size());
    if (!ok) m_fileErrno = m_fd >= 0 ? errno : EBADF;
    m_pending.clear();
    return ok;
}

// The time is noted even with nothing to tell, so the next report is due a full interval later.
// The count is cleared even when the message is dropped.
void CMediaDownloadJob::ReportLocked(std::chrono::steady_clock::time_point now) {
    m_lastReport = now;
    if (m_unreported == 0) return;
    PostLocked(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(m_unreported));
    m_unreported = 0;
}

// Posting under the mutex means that no message of this job can follow once Revoke has returned.
bool CMediaDownloadJob::PostLocked(UINT msg, WPARAM wParam) {
    if (m_revoked || IsStopped() || !m_owner || !IsWindow(m_owner)) return false;
    return PostMessage(m_owner, msg, wParam, m_generation) != FALSE;
}

bool CMediaDownloadJob::TruncatePartial(std::int64_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked || m_fd < 0) return false;
    // A cut to 0 drops the buffer unwritten. For any other length it must be in the file first, as
    // the cut may keep some of its bytes.
    const bool flushed = length == 0 || FlushLocked();
    m_pending.clear();
    if (length == 0) m_unreported = 0;  // nothing of it stays to be told
    if (!flushed) return false;
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        m_fileErrno = errno;
        return false;
    }
    return true;
}

bool CMediaDownloadJob::Append(const void* data, std::size_t length, bool counted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked || m_fd < 0 || IsStopped()) return false;
    const char* p = static_cast<const char*>(data);
    // With 1,000,000 bytes waiting, a block of 60,000 would pass 1,048,576, so the buffer is
    // written first; the block, being under 65,536, is then buffered itself.
    if (m_pending.size() + length > kWriteBufferBytes && !FlushLocked()) return false;
    // A large block goes to the file as it is, when nothing waits before it.
    if (length >= kDirectWriteBytes && m_pending.empty()) {
        if (!WriteAll(m_fd, p, length)) {
            m_fileErrno = errno;
            return false;
        }
    } else {
        // A large block also lands here while others wait before it, which keeps the file in
        // order.
        m_pending.append(p, length);
    }
    if (counted) m_unreported += length;
    const auto now = std::chrono::steady_clock::now();
    // Flush before report: the owner must not hear of bytes that failed to reach the file.
    if (now - m_lastReport >= kProgressInterval) {
        if (!FlushLocked()) return false;
        ReportLocked(now);
    }
    return true;
}

void CMediaDownloadJob::ReportIfDue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked || m_fd < 0 || m_unreported == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastReport >= kProgressInterval && FlushLocked()) ReportLocked(now);
}

// The mutex is held while fn runs, so Revoke cannot take the file away halfway; fn must not call a
// job method that locks, or it would wait for itself. The flush puts the data in front of any
// trailer fn adds.
bool CMediaDownloadJob::WithPartial(const std::function<void(const std::string& path)>& fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked) return false;
    FlushLocked();
    fn(m_partialPath);
    return true;
}

bool CMediaDownloadJob::ClosePartial(bool completed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call does nothing, so the thread's closing call may follow Complete or
    // NotifyFailure. After Revoke the answer is false, as the engine has closed the file.
    if (m_fd < 0) return !m_revoked;
    bool ok = FlushLocked();
    ReportLocked(std::chrono::steady_clock::now());
    struct stat st {};
    if (!completed && !m_revoked && ::fstat(m_fd, &st) == 0 && st.st_size == 0)
        ::unlink(m_partialPath.c_str());  // still locked by us: nobody else uses it
    // A file system that writes late (a full disk over the network) says
    // so at the close.
    if (::close(m_fd) != 0 && ok) {
        m_fileErrno = errno;
        ok = false;
    }
    m_fd = -1;
    return ok;
}

// The file is closed before the message goes out, so the owner can rename it at once. The engine
// may revoke the job between the close and the second lock, hence the new look at m_revoked. A job
// that was only stopped still becomes complete; its message is dropped and HasCompleted tells the
// owner.
bool CMediaDownloadJob::Complete() {
    if (!ClosePartial(true)) {
        NotifyFailure(DOWNLOAD_FAILED_FILE, "the last bytes of the partial file were not written");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_revoked) return false;
    m_complete = true;
    PostLocked(WM_DOWNLOAD_DONE, 0);
    return true;
}

bool CMediaDownloadJob::IsComplete() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_complete;
}

void CMediaDownloadJob::SetAllIn(bool allIn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allIn = allIn;
}

bool CMediaDownloadJob::IsAllIn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allIn;
}

bool CMediaDownloadJob::Notify(UINT msg, WPARAM wParam) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // What was appended before comes before this message.
    if (msg != WM_DOWNLOAD_PROGRESS && m_unreported > 0 && FlushLocked())
        ReportLocked(std::chrono::steady_clock::now());
    return PostLocked(msg, wParam);
}

bool CMediaDownloadJob::NotifyFailure(WPARAM reason, const std::string& detail) {
    // The close may itself fail and set m_fileErrno, so it comes before that is read.
    ClosePartial(false);
    if (IsStopped()) return false;
    std::string text = detail.empty() ? DownloadFailureName(reason) : detail;
    if (reason == DOWNLOAD_FAILED_FILE) {
        int err = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            err = m_fileErrno;
        }
        if (err != 0) {
            // With errno 28 the reason 6 becomes 0x20000 + 28 = 131100, which DownloadFailureErrno
            // takes apart again.
            reason = DownloadFailedFile(err);
            // The system's reason, once.
            const std::string why = ErrnoText(std::string(), err).substr(2);
            if (text.find(why) == std::string::npos) text += ": " + why;
        }
    }
    LogWarning("download of " + m_logName + " failed: " + text);
    return Notify(WM_DOWNLOAD_FAILED, reason);
}

// Flag and list change under one mutex: a socket is either in the list when RequestStop walks it,
// or is added later and finds the flag set here.
void CMediaDownloadJob::AddSocket(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.push_back(fd);
    // A stop that came before the socket did.
    if (IsStopped()) ::shutdown(fd, SHUT_RDWR);
}

void CMediaDownloadJob::CloseSocket(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Out of the list before the close: the system may reuse the number at once, and a stop would
    // then shut down someone else's socket.
    std::erase(m_sockets, fd);
    ::close(fd);
}

// The sockets are only shut down, not closed; the descriptors stay valid until the transfer gives
// them to CloseSocket.
void CMediaDownloadJob::RequestStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop.store(1, std::memory_order_release);
    // A transfer waiting for the network wakes at once and ends.
    for (int fd : m_sockets) ::shutdown(fd, SHUT_RDWR);
}

bool CMediaDownloadJob::Revoke() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // What the worker appended is the file's: it goes in before the file is
    // taken from the worker.
    const bool flushed = FlushLocked();
    // m_allIn says the bytes were appended, not that they are in the file, so the flush must have
    // worked and, below, the close too.
    bool whole = m_complete || (m_allIn && flushed);
    m_revoked = true;
    m_stop.store(1, std::memory_order_release);
    if (m_fd >= 0) {
        if (::close(m_fd) != 0) whole = false;
        m_fd = -1;
    }
    return whole;
}

// Comes after ClosePartial on the worker's thread: Stop takes it as the sign to join, and the next
// download may then lock the same path.
void CMediaDownloadJob::MarkFinished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_finishedCv.notify_all();
}

// The predicate also covers a worker that ended before the wait began.
bool CMediaDownloadJob::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finishedCv.wait_for(lock, timeout, [this] { return m_finished; });
}

bool CMediaDownloadJob::IsFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

// ---------------------------------------------------------------------------

CDownloadEngineBase::~CDownloadEngineBase() {
    // Engines stop their worker in their own destructor (the worker is made
    // by them); this is the last guard for the thread itself, which is not
    // waited for here, on the owner's thread.
    if (m_thread.joinable()) {
        m_job->RequestStop();
        m_job->Revoke();
        Abandon();
    }
}

// The lambda holds its own reference to the job, as Stop drops m_job right after. Moving the
// thread out leaves m_thread free for the next Start.
void CDownloadEngineBase::Abandon() {
    auto job = m_job;
    KeepThreadUntilItEnds(std::move(m_thread), [job] { return job->IsFinished(); });
}

void CDownloadEngineBase::InitCommon(HWND owner, const std::string& url,
                                     const std::string& target) {
    m_owner = owner;
    m_url = url;
    m_partialPath = target + DOWNLOAD_PARTIAL_SUFFIX;
}

BOOL CDownloadEngineBase::Start(BOOL resume) {
    Stop();
    m_resume = resume;
    // The suffix alone has 3 characters, so an empty target is refused here too.
    if (m_partialPath.size() <= 3) return FALSE;  // no Init
    // The number goes up before the file is opened, so messages of the earlier download are out of
    // date even when the open fails.
    auto job = std::make_shared<CMediaDownloadJob>(m_owner, ++m_generation, m_partialPath,
                                                   DownloadLogAddress(m_url));
    if (!job->OpenPartial()) return FALSE;
    // Offline, no download opens a connection: it fails as one that could
    // not connect, and the partial file is left as it is.
    const bool offline = m_network->IsWorkOffline();
    if (!offline && !PrepareStart(*job, resume)) {
        job->ClosePartial(false);
        return FALSE;
    }
    DownloadWorker worker =
        offline
            ? DownloadWorker([](CMediaDownloadJob& j) { j.NotifyFailure(DOWNLOAD_FAILED_OFFLINE); })
            : MakeWorker(resume);
    try {
        // The thread holds its own job pointer and worker, so neither depends on the engine's
        // life. An exception that left the thread would end the program; here it becomes a failure
        // message.
        m_thread = std::thread([job, worker = std::move(worker)] {
            try {
                worker(*job);
            } catch (const std::exception& e) {
                job->NotifyFailure(DOWNLOAD_FAILED_UNKNOWN, e.what());
            } catch (...) {
                job->NotifyFailure(DOWNLOAD_FAILED_UNKNOWN, "unknown exception");
            }
            job->ClosePartial(false);
            job->MarkFinished();
        });
        NameThread(m_thread, kDownloadThreadName);
    } catch (...) {
        job->ClosePartial(false);
        return FALSE;
    }
    m_job = std::move(job);
    return TRUE;
}

BOOL CDownloadEngineBase::Stop() {
    // This clears what HasCompleted said of the last download, so the owner must ask before it
    // calls Stop or Start again.
    m_completed = false;
    if (!m_thread.joinable()) {
        m_job.reset();
        AfterStop(false);
        return FALSE;
    }
    m_job->RequestStop();
    BOOL ended = FALSE;
    // With every byte in, the worker only waits for the server's last word:
    // the owner does not wait long for it.
    const std::chrono::milliseconds wait =
        m_job->IsAllIn() ? std::min(m_stopTimeout, kAllInStopWait) : m_stopTimeout;
    // With every byte in, the default wait shrinks from 5000 to 300 ms, while a timeout set to 50
    // stays 50. A worker marked finished has only to return, so the join is short.
    if (m_job->WaitFinished(wait)) {
        m_thread.join();
        ended = TRUE;
        m_completed = m_job->IsComplete();
    } else {
        // It may wake later: it finds its file and its owner gone, and is
        // joined once it has ended.
        m_completed = m_job->Revoke();
        Abandon();
    }
    m_job.reset();
    // By now the file is closed, by the worker or by Revoke, so AfterStop can work on it by path.
    AfterStop(true);
    return ended;
}

BOOL CDownloadEngineBase::IsCurrentMessage(LPARAM lParam) const {
    return lParam == m_generation ? TRUE : FALSE;
}
