#include "media/download/ftpdownloadengine.h"

#include <vector>

CFtpDownloadEngine::~CFtpDownloadEngine() {
    Stop();
}

BOOL CFtpDownloadEngine::Init(HWND owner, const std::string& url, const std::string& target, BOOL,
                              const std::string&, const std::string&) {
    InitCommon(owner, url, target);
    if (!ParseFtpUrl(url, m_address)) {
        m_address = CFtpUrl();
        return FALSE;
    }
    if (m_address.user.empty()) {
        m_address.user = "anonymous";
        m_address.password = FTP_ANONYMOUS_PASSWORD;
    }
    return TRUE;
}

DownloadWorker CFtpDownloadEngine::MakeWorker(BOOL resume) {
    CFtpUrl address = m_address;
    CTcpOptions tcp = m_tcp;
    return [address, tcp, resume](CDownloadJob& job) {
        if (address.host.empty()) {
            job.NotifyFailure();
            return;
        }
        CFtpClient ftp(&job.StopFlag(), tcp);
        auto fail = [&] {
            ftp.CloseData();
            ftp.Logoff();
            job.NotifyFailure();  // nothing once stopped
        };
        std::int64_t size = 0;
        if (!ftp.Logon(address.host, address.port, address.user, address.password) ||
            !ftp.SetBinary() || !ftp.GetFileSize(address.path, size))
            return fail();
        job.Notify(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(size));

        std::int64_t present = job.PartialSize();
        if (present < 0) return fail();
        if (resume && present > 0 && present == size) {
            // Everything is here already; a REST at the end is answered
            // differently by every server, so none is sent.
            ftp.Logoff();
            job.Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(present));
            job.ClosePartial(true);
            job.Notify(WM_DOWNLOAD_DONE, 0);
            return;
        }
        BOOL resumed = FALSE;
        if (!ftp.OpenTransfer(address.path, present, resume && present < size, resumed))
            return fail();
        if (!resumed) {
            if (!job.TruncatePartial(0)) return fail();
            present = 0;
        }
        job.Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(present));

        // The file is the size the server announced: a byte beyond it is a
        // server that says one thing and sends another, and the download
        // fails with the announced bytes kept.
        std::vector<char> buffer(65536);
        for (;;) {
            long n = ftp.ReadData(buffer.data(), buffer.size());
            if (job.IsStopped()) break;
            if (n < 0) return fail();
            if (n == 0) break;
            const bool beyond = n > size - present;
            if (beyond) n = static_cast<long>(size - present);
            if (n > 0) {
                if (!job.Append(buffer.data(), static_cast<std::size_t>(n))) return fail();
                job.Notify(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(n));
                present += n;
            }
            if (beyond) return fail();
        }
        ftp.CloseData();
        ftp.Logoff();
        if (job.IsStopped()) return;
        if (present == size) {
            job.ClosePartial(true);
            job.Notify(WM_DOWNLOAD_DONE, 0);
        } else {
            job.NotifyFailure();
        }
    };
}
