/*
 * Supplies the file exchange dialogs with everything that needs no window: the texts and file-type
 * data for a kind and direction, the default path, and the exchange itself. A nonzero exportFlag
 * means export in each function that takes one. RunFileExchange picks the store call by kind and
 * direction and folds its outcome into one three-way result. No state is kept between calls, so a
 * dialog may fetch its texts once and hold on to them.
 */
#include "mainwnd/dialogs/fileexchange.h"

#include "core/files/installdir.h"
#include "core/text/texthelpers.h"
#include "feeds/favexchange.h"
#include "feeds/opmlexchange.h"

namespace {

std::string Caption(const char* text) {
    return DialogCaptionMarkup(text);
}

std::string Label(const char* text) {
    return DialogLabelMarkup(text);
}

}  // namespace

std::string DialogCaptionMarkup(const std::string& text) {
    return "<b><font size=\"+2\" face=\"宋体\" color=\"green\">" + text + "</font></b>";
}

std::string DialogLabelMarkup(const std::string& text) {
    return "<font size=\"0\" face=\"宋体\" color=\"blue\">" + text + "</font>";
}

CFileExchangeTexts GetFileExchangeTexts(EFileExchange kind, int exportFlag) {
    const bool out = exportFlag != 0;
    CFileExchangeTexts t;
    t.okButton = out ? "导出" : "导入";
    t.emptyPath = out ? "请选择你要导出的文件名!" : "请选择你要导入的文件名!";
    if (kind == EFileExchange::Opml) {
        t.caption = Caption(out ? "导出博客" : "导入博客");
        t.label = Label(out ? "请选择您要导出的源文件(OPML)：" : "请选择您要导入的源文件(OPML)：");
        t.success = out ? "导出博客OPML文件成功!" : "导入博客OPML文件成功!";
        t.failure = out ? "导出博客OPML文件失败!" : "导入博客OPML文件失败!";
        t.defaultName = "QuorvelList.opml";
        t.extension = "opml";
        t.filter = "OPML 文件 (*.opml)|*.opml|所有文件 (*.*)|*.*";
    } else {
        t.caption = Caption(out ? "导出收藏" : "导入收藏");
        t.label = Label(out ? "请选择您要导出的源文件(XML)：" : "请选择您要导入的源文件(XML)：");
        t.success = out ? "导出收藏夹XML文件成功!" : "导入收藏夹XML文件成功!";
        t.failure = out ? "导出收藏夹XML文件失败!" : "导入收藏夹XML文件失败!";
        t.defaultName = "BlogFavList.xml";
        t.extension = "xml";
        t.filter = "XML 文件 (*.xml)|*.xml|所有文件 (*.*)|*.*";
    }
    return t;
}

// The name is appended without a separator, so GetUserDataDir has to end in one.
std::string DefaultExchangePath(EFileExchange kind, int exportFlag) {
    return GetUserDataDir() + GetFileExchangeTexts(kind, exportFlag).defaultName;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    // Dots are looked for after the last '/' only, so one in a folder name does not count:
    // "/a.b/list" with "opml" becomes "/a.b/list.opml", while "/a/list.txt" stays as it is.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in '/' has no name to extend and is returned unchanged. A dot at the start of
    // the name counts as an extension too.
    if (name.empty() || name.find('.') != std::string::npos) return path;
    return path + "." + extension;
}

EFileExchangeResult RunFileExchange(CDataStore& store, EFileExchange kind, int exportFlag,
                                    const std::string& path, const CImportRunner& runner,
                                    const CFavoritesReload& reload) {
    const std::string file = Trim(path);
    if (file.empty()) return EFileExchangeResult::EmptyPath;
    BOOL ok = FALSE;
    if (kind == EFileExchange::Opml) {
        ok = exportFlag ? ExportOpmlFile(store, file)
                        : ImportOpmlFile(store, file, RefreshBlogTreeCallback, 0, runner);
    } else if (exportFlag) {
        ok = ExportFavoritesXmlFile(store, file) && ExportWebFavorites(file);
    } else {
        // Kept apart from ok, which cannot tell afterwards which half failed; the reloads depend
        // on this half alone.
        const BOOL programHalf = ImportFavoritesXmlFile(store, file, runner);
        ok = programHalf && ImportWebFavorites(file);
        // The program favourites may have changed even when the web half
        // failed: the tree must show what is stored.
        if (programHalf) {
            // Invoking an empty std::function throws, and the default reload argument holds two
            // empty ones.
            if (reload.reloadFavFolders) reload.reloadFavFolders();
            if (reload.reloadWebFavorites) reload.reloadWebFavorites();
        }
    }
    return ok ? EFileExchangeResult::Succeeded : EFileExchangeResult::Failed;
}
