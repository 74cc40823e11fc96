/*
 * Decides whether a stream download goes on from the trailer's value, and puts the value back when
 * the stream ends early. PrepareStart makes the progress object that engine and worker share. The
 * worker's ending methods save its value, and AfterStop does so for a worker that could not.
 */
#include "media/download/streamdownloadengine.h"

#include <cerrno>

#include "platform/log.h"

BOOL CStreamDownloadEngine::PrepareStart(CMediaDownloadJob& job, BOOL resume) {
    m_saved = 0;
    m_resumed = false;
    DWORD value = 0;
    if (resume && ReadResumeTrailer(job.PartialPath(), value) &&
        (value != 0 || !m_zeroStartsAgain)) {
        m_saved = value;
        m_resumed = true;
    } else if (!job.TruncatePartial(0)) {
        return FALSE;
    }
    // A new object for each start, so a worker still holding the one before cannot change this
    // start's value.
    m_progress = std::make_shared<CStreamProgress>(m_saved);
    return TRUE;
}

void CStreamDownloadEngine::AfterStop(bool workerRan) {
    // The worker writes the trailer when it stops or fails; one that had to
    // be abandoned cannot, so it is written here.
    if (!workerRan || !m_progress || m_progress->complete) return;
    KeepResumeTrailer(m_partialPath, m_progress->value.load());
}

void CStreamWorkerEnds::KeepTrailer() {
    m_job.WithPartial([this](const std::string& path) {
        WriteResumeTrailer(path, m_progress->value.load(), FALSE);
    });
}

void CStreamWorkerEnds::Fail(WPARAM reason, const std::string& detail) {
    if (!m_job.IsStopped()) KeepTrailer();
    m_job.NotifyFailure(reason, detail);
}

bool CStreamWorkerEnds::Stopped() {
    if (!m_job.IsStopped()) return false;
    KeepTrailer();
    return true;
}

void CStreamWorkerEnds::Broken(const char* step) {
    // Copied first, because writing the trailer in Stopped can overwrite errno.
    const int err = errno;
    if (Stopped()) return;
    Fail(DownloadFailureOfErrno(err), ErrnoText(step, err));
}

void CStreamWorkerEnds::FileFailed() {
    const int err = errno;
    if (Stopped()) return;
    Fail(DOWNLOAD_FAILED_FILE, ErrnoText("writing the partial file", err));
}

void CStreamWorkerEnds::Complete() {
    // Set only if the job itself completed, since AfterStop writes no trailer once the flag is
    // set.
    if (m_job.Complete()) m_progress->complete.store(true);
}
