#include "core/transport/accountserver.h"

#include "core/settings/settings.h"
#include "core/text/texthelpers.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"

std::string AccountServerUrl(const CNetworkSettings& net, std::string_view pathAndQuery) {
    std::string base = net.SERVER;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(pathAndQuery);
}

bool HasAccountServer(const CNetworkSettings& net) {
    return !Trim(net.SERVER).empty();
}

std::string BuildInfoRequest(std::initializer_list<InfoElement> elements) {
    std::string body = "<INFO>\r\n";
    for (const auto& [name, value] : elements) {
        const std::string text = EscapeMarkupAttribute(value);
        body += "<" + std::string(name) + ">" + text + "</" + std::string(name) + ">\r\n";
    }
    return body + "</INFO>";
}

std::string BuildLogonRequest(int op, std::string_view account, std::string_view password) {
    const std::string opText = std::to_string(op);
    return BuildInfoRequest({{"OP", opText}, {"MYUSER", account}, {"PWD", password}});
}

std::string ReadLogonGuid(const std::string& reply) {
    CXmlDocument doc;
    std::string guid;
    if (!LoadInfoReply(reply, doc) || !ReadInfoText(doc, "LOGONGUID", guid)) return std::string();
    return guid;
}

BOOL PostAccountRequest(const CNetworkSettings& net, std::string_view pathAndQuery,
                        const std::string& body, std::string& reply) {
    return HttpPost(net.Transport(), AccountServerUrl(net, pathAndQuery), net.ISPROXY > 0,
                    net.PROXYNAME, net.PROXYPWD, body, reply);
}

BOOL GetAccountRequest(const CNetworkSettings& net, std::string_view pathAndQuery,
                       std::string& reply) {
    return HttpGet(net.Transport(), AccountServerUrl(net, pathAndQuery), net.ISPROXY > 0,
                   net.PROXYNAME, net.PROXYPWD, reply, TRUE);
}

BOOL LoadInfoReply(const std::string& reply, CXmlDocument& doc) {
    return doc.loadXML(reply) && doc.documentElement().nodeName() == "INFO";
}

BOOL ReadInfoText(const CXmlDocument& doc, std::string_view name, std::string& text) {
    text.clear();
    return doc.GetNodeText("/INFO/" + std::string(name), text);
}

std::string ReadInfoGbkText(const CXmlDocument& doc, std::string_view name) {
    std::string text, decoded;
    if (!ReadInfoText(doc, name, text) || !Base64DecodeGbkText(text, decoded)) return std::string();
    return decoded;
}

BOOL CheckLogonSession(CProgramSettings& settings) {
    const CLogonSettings logon = settings.Logon();
    if (logon.USERGUID.empty()) return FALSE;
    const std::string body = BuildLogonRequest(kLogonOpSession, logon.USERGUID, "");
    std::string reply;
    if (PostAccountRequest(settings.Network(), kUserLogonPath, body, reply) &&
        !ReadLogonGuid(reply).empty())
        return TRUE;
    // Not confirmed, for whatever reason: logged off for this run (the
    // stored row is left as it is).
    settings.ChangeLogon([](CLogonSettings& l) { l.USERGUID.clear(); });
    return FALSE;
}
