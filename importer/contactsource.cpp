/*
 * Turns the text of a contact file into a list of contacts and keeps two values for the next run
 * in the current user's registry hive. CFileContactSource::GetContacts reads the file, checks its
 * size and hands the text to ParseContactFileText, which passes each candidate from either file
 * form to AddContact. That one function filters names and drops duplicates, so both forms follow
 * the same rules. The Load functions check what they read and return an empty string when it is of
 * no use.
 */
#include "importer/contactsource.h"

#include <filesystem>
#include <set>

#include "core/files/filehelpers.h"
#include "core/text/texthelpers.h"
#include "core/xml/xmldocument.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

constexpr char kToolKey[] = "Software\\Quorvel\\Kestrin";
constexpr char kSigninValue[] = "SigninName";
constexpr char kListFolderValue[] = "ListFolder";

void AddContact(std::string name, std::set<std::string>& seen, std::vector<CContact>& contacts) {
    name = Trim(name);
    // The name is checked first, so only valid names enter seen. Names compare byte for byte: A@b
    // and a@b are two contacts.
    if (!LooksLikeSigninName(name) || !seen.insert(name).second) return;
    CContact c;
    c.friendlyName = name;
    c.signinName = name;
    c.status = MISTATUS_OFFLINE;
    contacts.push_back(std::move(c));
}

}  // namespace

bool LooksLikeSigninName(const std::string& text) {
    if (text.empty() || text.size() > 320) return false;
    size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= text.size()) return false;
    if (text.find('@', at + 1) != std::string::npos) return false;
    // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
    // fail the c <= 0x20 test.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '\'') return false;
    return true;
}

BOOL ParseContactFileText(const std::string& raw, std::vector<CContact>& contacts) {
    contacts.clear();
    // Exported lists come as UTF-8 (with or without a byte-order mark) or in
    // the system's code page.
    std::string text = raw;
    // The mark goes first; left in place it would hide the '<' that the XML test below looks for.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!IsValidUtf8(text)) text = GbkToUtf8(text);
    std::set<std::string> seen;
    const std::string head = Trim(text.substr(0, 256));
    if (!head.empty() && head[0] == '<') {
        CXmlDocument doc;
        if (!doc.loadXML(text)) return FALSE;
        CXmlNodeList lists = doc.selectNodes("//contactlist");
        if (lists.empty()) return FALSE;
        for (const CXmlNode& list : lists)
            for (const CXmlNode& node : list.selectNodes("contact"))
                AddContact(node.text(), seen, contacts);
        return TRUE;
    }
    size_t pos = 0;
    // With <=, a text ending in a line feed gets one more, empty line: for "a@b\n" the second pass
    // starts at 4, the size, and sets pos to 5, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(std::string_view(text).substr(pos, end - pos));
        if (!line.empty() && line[0] != '#') AddContact(line, seen, contacts);
        pos = end + 1;
    }
    return TRUE;
}

BOOL CFileContactSource::GetContacts(std::vector<CContact>& contacts, std::string& error) {
    contacts.clear();
    std::vector<BYTE> bytes;
    if (!ReadFileToBytes(m_path, bytes)) {
        error = "无法读取联系人文件";
        return FALSE;
    }
    if (bytes.size() > kMaxContactFileBytes) {
        error = "联系人文件过大";
        return FALSE;
    }
    if (!ParseContactFileText(std::string(bytes.begin(), bytes.end()), contacts)) {
        error = "联系人文件格式错误";
        return FALSE;
    }
    return TRUE;
}

std::string LoadRememberedSigninName() {
    CRegKey key;
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kToolKey) != ERROR_SUCCESS) return {};
    if (key.QueryStringValue(kSigninValue, value) != ERROR_SUCCESS) return {};
    // Checked on reading because RememberSigninName stores the name as given.
    return LooksLikeSigninName(value) ? value : std::string();
}

BOOL RememberSigninName(const std::string& name) {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kToolKey) != ERROR_SUCCESS) return FALSE;
    return key.SetStringValue(kSigninValue, name) == ERROR_SUCCESS ? TRUE : FALSE;
}

std::string LoadRememberedListFolder() {
    CRegKey key;
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kToolKey) != ERROR_SUCCESS) return {};
    if (key.QueryStringValue(kListFolderValue, value) != ERROR_SUCCESS) return {};
    std::error_code ec;
    // The error_code form reports a missing or unreachable folder as false instead of throwing.
    return std::filesystem::is_directory(value, ec) ? value : std::string();
}

BOOL RememberListFolder(const std::string& folder) {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kToolKey) != ERROR_SUCCESS) return FALSE;
    return key.SetStringValue(kListFolderValue, folder) == ERROR_SUCCESS ? TRUE : FALSE;
}
