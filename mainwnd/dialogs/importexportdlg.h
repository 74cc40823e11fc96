// The OPML import and export dialog of the blog tree and the favourites XML
// import and export dialog: a path box with a browse button, the busy strip
// while the exchange runs, and the answer in a message box.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/pictures/picturestatic.h"
#include "controls/skin/skindialog.h"
#include "mainwnd/dialogs/fileexchange.h"

class CDataStore;

constexpr UINT IDD_OPML_IMPORTEXPORT = 161;
constexpr UINT IDD_FAVXML_IMPORTEXPORT = 166;
constexpr int IDC_EXCHANGE_PATH = 1000;
constexpr int IDC_EXCHANGE_LABEL = 1001;
constexpr int IDC_EXCHANGE_BROWSE = 1003;
constexpr UINT IDI_EXCHANGE_OK = 176;
constexpr UINT IDI_EXCHANGE_CANCEL = 175;

// Asks through chooser (the frame's, which a test may replace), or the
// system's dialog when it is empty (filter in wx form).
bool ChooseFile(const CFileChooser& chooser, wxWindow* parent, bool save,
                const std::string& defaultPath, const std::string& filter, std::string& chosen);

// The part both dialogs share.
class CFileExchangeDlg : public CSkinDialog {
public:
    // store: the feeds or favourites exported or imported.
    CFileExchangeDlg(UINT templateId, EFileExchange kind, wxWindow* parent, CDataStore& store,
                     int exportFlag, CFileExchangeContext context = {});
    ~CFileExchangeDlg() override;

    BOOL OnInitDialog() override;
    void OnBrowse();
    void OnOK() override;
    void OnDestroy();

    CIconEdit* GetPathEdit() const { return m_edit; }
    CHtmlStatic* GetHintLabel() const { return m_label; }
    CFlatButton* GetOkButton() const { return m_ok; }
    CFlatButton* GetCancelButton() const { return m_cancel; }
    CFlatButton* GetBrowseButton() const { return m_browse; }
    CGifAnimator* GetAnimation() const { return m_pAnimation.get(); }
    BOOL IsAnimationLoaded() const { return m_bAnimationLoaded; }
    int GetExportFlag() const { return m_nExport; }

protected:
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_label = nullptr;
    CFlatButton* m_browse = nullptr;
    CIconEdit* m_edit = nullptr;
    CPictureStatic* m_picture = nullptr;
    CDataStore& m_store;
    int m_nExport;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;

private:
    EFileExchange m_kind;
    CFileExchangeTexts m_texts;
    CFileExchangeContext m_context;
};

class COpmlImportExportDlg : public CFileExchangeDlg {
public:
    COpmlImportExportDlg(wxWindow* parent, CDataStore& store, int exportFlag,
                         CFileExchangeContext context = {})
        : CFileExchangeDlg(IDD_OPML_IMPORTEXPORT, EFileExchange::Opml, parent, store, exportFlag,
                           std::move(context)) {}
};

class CFavXmlImportExportDlg : public CFileExchangeDlg {
public:
    CFavXmlImportExportDlg(wxWindow* parent, CDataStore& store, int exportFlag,
                           CFileExchangeContext context = {})
        : CFileExchangeDlg(IDD_FAVXML_IMPORTEXPORT, EFileExchange::Favorites, parent, store,
                           exportFlag, std::move(context)) {}
};
