/*
 * Turns the search fields into one SQL condition joined by "and" and runs it over the store's
 * items. A clause and its bound value are added together, so the values stay in the order of their
 * question marks. SearchItems skips the query when no clause results, and hands over items once
 * the whole query has succeeded.
 */
#include "core/storage/itemsearch.h"

#include <string_view>

#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"

namespace {

constexpr std::string_view kSearchIdeographicSpace = "\xE3\x80\x80";

// The text without blanks at either end, the ideographic space of Chinese
// input methods included.
std::string TrimSearchText(const std::string& text) {
    std::string_view v = text;
    // Removing one kind of blank can uncover the other, so passes repeat until the length stays
    // the same; starting at size + 1 forces the first pass. For space, ideographic space, space,
    // "a", the first pass removes two blanks and the second the last one.
    for (size_t before = v.size() + 1; v.size() != before;) {
        before = v.size();
        const size_t b = v.find_first_not_of(kBlanks);
        v = b == std::string_view::npos ? std::string_view() : v.substr(b);
        // For an empty view npos + 1 wraps to 0, which keeps it empty.
        v = v.substr(0, v.find_last_not_of(kBlanks) + 1);
        if (v.starts_with(kSearchIdeographicSpace)) v.remove_prefix(kSearchIdeographicSpace.size());
        if (v.ends_with(kSearchIdeographicSpace)) v.remove_suffix(kSearchIdeographicSpace.size());
    }
    return std::string(v);
}

void AddSearchLike(const char* column, const std::string& typed, CSqlQuery* cond) {
    const std::string text = TrimSearchText(typed);
    if (text.empty()) return;
    if (!cond->sql.empty()) cond->sql += " and ";
    cond->sql += column;
    cond->sql += " like ? escape '\\'";
    cond->params.emplace_back(MakeLikeContainsPattern(text));
}

void AddSearchClause(const char* clause, CSqlQuery* cond) {
    if (!cond->sql.empty()) cond->sql += " and ";
    cond->sql += clause;
}

}  // namespace

std::string MakeLikeContainsPattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        // "50%" becomes "%50\%%": the outer signs match anything, the escaped one a real percent
        // sign.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

BOOL BuildItemSearchCondition(const CItemSearchCriteria& criteria, CSqlQuery* condition) {
    CSqlQuery cond;
    AddSearchLike("[title]", criteria.title, &cond);
    AddSearchLike("[author]", criteria.author, &cond);
    AddSearchLike("[description]", criteria.description, &cond);
    // Stored dates are text "YYYY-MM-DD HH:MM:SS", which compares as it sorts.
    if (criteria.from && criteria.from->IsValid()) {
        AddSearchClause("[pubdate] >= ?", &cond);
        cond.params.emplace_back(criteria.from->DatePart());
    }
    if (criteria.to && criteria.to->IsValid()) {
        AddSearchClause("[pubdate] <= ?", &cond);
        // 86399 is 24 * 3600 - 1, so the bound is 23:59:59 of the last day and the comparison can
        // include it.
        cond.params.emplace_back(criteria.to->DatePart().AddSeconds(86399));
    }
    if (criteria.unread) AddSearchClause("[read]=0", &cond);
    if (criteria.important) AddSearchClause("[importmant]=1", &cond);
    const BOOL any = cond.sql.empty() ? FALSE : TRUE;
    if (condition) *condition = std::move(cond);
    return any;
}

EItemSearchResult SearchItems(CDataStore& store, const CItemSearchCriteria& criteria,
                              std::vector<CBlogItem>* items) {
    if (items) items->clear();
    CSqlQuery cond;
    if (!BuildItemSearchCondition(criteria, &cond)) return EItemSearchResult::kNoCriteria;
    std::vector<CBlogItem> found;
    // Rows are copied into a local list, so after a failed query the caller's items stay empty
    // instead of partly filled.
    const BOOL ok = store.EnumItems([&](CBlogItem* item) { found.push_back(*item); }, cond.sql,
                                    cond.params, nullptr);
    if (!ok) return EItemSearchResult::kFailed;
    if (items) *items = std::move(found);
    return EItemSearchResult::kFound;
}
