/*
 * Turns a typed title into a stored group row, typed text into bounded minutes, and a node's kind
 * and stored value into an opening state; the three functions share no state.
 */
#include "mainwnd/dialogs/bloggroupmodel.h"

#include <cctype>

#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"

const char* const kNewBlogGroupCaption = "添加博客树";
const char* const kNewBlogGroupPrompt = "请输入您要新建的博客树节点名称：";
const char* const kBlankGroupTitleMessage = "请输入您要新建的博客组标题!";
const char* const kBlogIntervalCaption = "博客扩展属性";
const char* const kBadIntervalMessage = "间隔时间不合法,请重新输入.";

BOOL AddBlogGroup(CDataStore& store, const std::string& title, int parentId, CBlogNode* group) {
    const std::string trimmed = Trim(title);
    if (trimmed.empty() || !group) return FALSE;
    *group = CBlogNode();
    group->isfolder = 1;
    group->parent_id = parentId;
    group->title = trimmed;
    return store.InsertBlog(group);
}

int ParseIntervalMinutes(const std::string& text) {
    long long minutes = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        minutes = minutes * 10 + (c - '0');
        // Checking after each digit keeps the sum under 5256010, so no length of input can
        // overflow: "9999999" returns 525600 at its sixth digit.
        if (minutes > kMaxIntervalMinutes) return kMaxIntervalMinutes;
    }
    return static_cast<int>(minutes);
}

CIntervalDialogState InitialIntervalState(bool isGroup, int storedMinutes, int globalMinutes) {
    CIntervalDialogState s;
    s.minutes = globalMinutes;
    if (isGroup) {
        s.groupCheckShown = true;
        return s;
    }
    s.leadLabelShown = true;
    // Zero or less counts as no interval: with 60 global, a stored 30 opens editable at 30, a
    // stored 0 locked at 60.
    if (storedMinutes > 0) {
        s.systemChecked = false;
        s.editEnabled = true;
        s.minutes = storedMinutes;
    }
    return s;
}
