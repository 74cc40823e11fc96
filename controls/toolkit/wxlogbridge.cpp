/*
 * Sends wxWidgets' log records and failed assertions to the program's log, mapping a record's wx
 * level to one of the program's own.
 */
#include "controls/toolkit/wxlogbridge.h"

#include <wx/debug.h>
#include <wx/log.h>

#include "platform/log.h"

namespace {

class CProgramLogTarget : public wxLog {
protected:
    // The record itself, not wx's formatted line: the program's log puts its
    // own time and level in front.
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        ELogLevel ours = ELogLevel::Info;
        // wx numbers its levels upward from the gravest, so fatal errors are caught here too.
        // Messages, status and info lie between warning and debug and stay Info.
        if (level <= wxLOG_Error)
            ours = ELogLevel::Error;
        else if (level == wxLOG_Warning)
            ours = ELogLevel::Warning;
        else if (level >= wxLOG_Debug)
            ours = ELogLevel::Debug;
        LogWrite(ours, "wx: " + text.utf8_string());
    }
};

void LogFailedAssertion(const wxString& file, int line, const wxString& function,
                        const wxString& condition, const wxString& message) {
    LogPrintf(ELogLevel::Error, "wx assertion failed in %s (%s:%d): %s%s%s",
              function.utf8_string().c_str(), file.utf8_string().c_str(), line,
              condition.utf8_string().c_str(), message.empty() ? "" : ": ",
              message.utf8_string().c_str());
}

}  // namespace

void RouteWxDiagnosticsToLog() {
    // SetActiveTarget hands back the previous target, which the caller then owns, hence the
    // delete; wx keeps the new one.
    delete wxLog::SetActiveTarget(new CProgramLogTarget);
    wxSetAssertHandler(LogFailedAssertion);
}
