// What the stream engines (MMS, RTSP) share: the resume value kept in the
// trailer of the partial file (a packet count, a stream position), read at
// the start, written by the worker whenever it stops or fails, and by the
// engine after a worker that had to be abandoned; and the worker's ways of
// ending that keep it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "media/download/downloadengine.h"

// Shared by an engine and its worker: the value written so far, and whether
// the download is done (a done one keeps no trailer).
struct CStreamProgress {
    explicit CStreamProgress(DWORD start) : value(start) {}
    std::atomic<DWORD> value;
    std::atomic<bool> complete{false};
};

class CStreamDownloadEngine : public CDownloadEngineBase {
public:
    // The resume value written so far.
    DWORD ResumeValue() const { return m_progress ? m_progress->value.load() : 0; }

protected:
    // zeroStartsAgain: a trailer of 0 marks a file that holds nothing to
    // resume from.
    explicit CStreamDownloadEngine(bool zeroStartsAgain) : m_zeroStartsAgain(zeroStartsAgain) {}
    // Takes the trailer's value when resuming from a file that has one;
    // otherwise the partial file starts empty.
    BOOL PrepareStart(CMediaDownloadJob& job, BOOL resume) override;
    void AfterStop(bool workerRan) override;

    // Whether the start resumes from a trailer, and its value (0 if not).
    bool ResumedFromTrailer() const { return m_resumed; }
    DWORD SavedValue() const { return m_saved; }
    // For the worker, which copies it.
    std::shared_ptr<CStreamProgress> Progress() const { return m_progress; }

private:
    bool m_zeroStartsAgain;
    bool m_resumed = false;
    DWORD m_saved = 0;
    std::shared_ptr<CStreamProgress> m_progress;
};

// The ways a stream worker ends before its stream does: each keeps the
// trailer of the progress, unless the download failed because it was
// stopped (stopping writes it too).
class CStreamWorkerEnds {
public:
    CStreamWorkerEnds(CMediaDownloadJob& job, std::shared_ptr<CStreamProgress> progress)
        : m_job(job), m_progress(std::move(progress)) {}
    CStreamProgress& Progress() { return *m_progress; }
    void KeepTrailer();
    // The owner told the reason; the trailer kept unless the job is stopped.
    void Fail(WPARAM reason, const std::string& detail);
    // True, with the trailer kept, when the job was stopped.
    bool Stopped();
    // A step of the connection failed: its reason is in errno.
    void Broken(const char* step);
    // The partial file could not be written: the reason is in errno.
    void FileFailed();
    // The stream ended whole.
    void Complete();

private:
    CMediaDownloadJob& m_job;
    std::shared_ptr<CStreamProgress> m_progress;
};
