// What the OPML and favourites import and export dialogs run, without the
// windows: their texts, the path check and the exchange with its reloads.
#pragma once

#include <functional>
#include <string>

#include "core/storage/database.h"
#include "platform/wintypes.h"

class CDataStore;

class wxWindow;

// The mark-up of the dialogs' captions (bold, "+2", green) and labels
// ("0", blue), in the face "宋体". The text is mark-up already.
std::string DialogCaptionMarkup(const std::string& text);
std::string DialogLabelMarkup(const std::string& text);

enum class EFileExchange { Opml, Favorites };

struct CFileExchangeTexts {
    std::string caption;  // mark-up of the skin caption
    std::string label;    // mark-up of the hint above the path
    std::string okButton;
    std::string success;
    std::string failure;
    std::string emptyPath;
    std::string defaultName;  // file name offered in the program's Data folder
    std::string extension;    // without the dot
    std::string filter;       // wx file dialog filter
};

CFileExchangeTexts GetFileExchangeTexts(EFileExchange kind, int exportFlag);

// The program's Data folder file offered first: <program folder>Data/<name>.
std::string DefaultExchangePath(EFileExchange kind, int exportFlag);
// A path chosen for saving gets the extension when it has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// What the main window does after a favourites import: reload its
// program-favourites branch and its web-favourites branch. The frame hands
// them to the dialogs it opens (CMainFrame::ReloadFavFolders and
// ReloadWebFavorites); either may be empty.
struct CFavoritesReload {
    std::function<void()> reloadFavFolders;
    std::function<void()> reloadWebFavorites;
};

// Asks for a file: the system's open (save = false) or save dialog, starting
// at defaultPath. True with the chosen path when the user confirms.
using CFileChooser = std::function<bool(wxWindow* parent, bool save, const std::string& defaultPath,
                                        const std::string& filter, std::string& chosen)>;

// What the exchange dialogs take from the window that opens them: the
// chooser of the browse button, the reloads after a favourites import and
// the caption of the dialogs' message boxes (CAppContext::strCaption).
struct CFileExchangeContext {
    CFileChooser chooser;
    CFavoritesReload reload;
    std::string caption;
};

enum class EFileExchangeResult { EmptyPath, Succeeded, Failed };

// Runs one exchange on the trimmed path. OPML: ExportOpmlFile, or
// ImportOpmlFile under the top level with RefreshBlogTreeCallback.
// Favourites: both halves, each after the other succeeded; success only when
// both do. After a favourites import whose program half went in, both
// branches are reloaded through reload, also when the web half then fails.
// An import's reading and store run with the runner (the dialog's, which
// keeps the windows painting and shows the progress), at once without one.
EFileExchangeResult RunFileExchange(CDataStore& store, EFileExchange kind, int exportFlag,
                                    const std::string& path, const CImportRunner& runner = {},
                                    const CFavoritesReload& reload = {});
