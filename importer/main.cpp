// Kestrin, the reader's plug-in tool that turns a messenger contact list
// into subscriptions. It runs from the PlugIn folder under the reader's
// program folder, whose database it writes; it ends when its dialog closes.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "controls/toolkit/toolkitlanguage.h"
#include "controls/toolkit/wxdispatcher.h"
#include "controls/toolkit/wxlogbridge.h"
#include "core/files/installdir.h"
#include "core/transport/httptransport.h"
#include "importer/importdlg.h"
#include "importer/mainprogramlink.h"
#include "platform/log.h"

class CImportApp : public wxApp {
public:
    bool OnInit() override {
        SetAppName("Kestrin");
        LogToFile(DefaultLogFile("Kestrin"));
        RouteWxDiagnosticsToLog();
        UseChineseToolkitTexts();
        wxInitAllImageHandlers();
        // Everything the tool knows of the reader is below this folder.
        SetInstallDir(GetMainProgramFolder());
        // Before any page worker starts.
        InitHttpTransport();
        return true;
    }
    int OnRun() override {
        {
            CImportDlg dlg;
            dlg.ShowModal();
        }
        CWxDispatcher::Get().Stop();
        return 0;
    }
};

wxIMPLEMENT_APP(CImportApp);
