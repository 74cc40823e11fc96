/*
 * Carries calls from page script to handlers in the program and decides which pages may make them.
 * The injected script turns a call on window.external into text, ParseExternalCall takes that text
 * apart, and Invoke looks up the handler, checks the rule table and runs it. A call needs both a
 * handler registered through AddMethod and a rule in ExternalRules that allows the page's kind.
 * Register the methods before BuildPageScript is called, since the script learns from them which
 * calls return a result.
 */
#include "mainwnd/reading/external.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/texthelpers.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "%41" to "A" (4 * 16 + 1 = 65). A plus sign stays a plus sign, because
// encodeURIComponent writes a blank as "%20". On false, out may hold the part decoded so far.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: for "%4" the index 0 + 2 reaches the size 2, so the text is
        // refused.
        if (i + 2 >= text.size()) return false;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

const std::vector<CExternalRule>& ExternalRules() {
    // These sets grow step by step: program and server pages, then other pages, then messages as
    // well. Give a new method the narrowest set that serves it.
    constexpr unsigned kEntitled = kCallProgram | kCallServer;
    constexpr unsigned kPages = kCallProgram | kCallServer | kCallOther;
    constexpr unsigned kAll = kPages | kCallMessage;
    // Built once and never changed, so the pointers FindExternalRule returns stay valid.
    static const std::vector<CExternalRule> rules = {
        // Opens the add-blog dialog with the address filled in: the user
        // decides. Not for other users' messages.
        {"AddBlogFromIE", false, kPages},
        {"ShellExecuteFromIE", false, kEntitled},  // DecideShellOpen narrows it
        // A download recorded against an item becomes an openable file of
        // that item's program page: only entitled pages may ask for one.
        {"DownStream", false, kEntitled},
        {"ShellNewWebWindow", false, kPages},  // web addresses only
        // The user picks where the element's content goes.
        {"SaveFromIE", false, kAll},
        {"InitUserInfo", true, kCallServer},
        {"InitPlugInInfo", true, kEntitled},
        {"GetVersion", true, kAll},
        {"UserLogon", true, kCallServer},
        // These change the database.
        {"SetBlogRead", false, kEntitled},
        {"SetItemRead", false, kEntitled},
        {"SetItemImportmant", false, kEntitled},
        {"LocateItem", false, kEntitled},
        {"PublishBlog", false, kEntitled},
        // Internet zones do not exist here: the getters answer 255 and the
        // setters do nothing, whoever calls.
        {"GetIE_1406", true, kAll},
        {"GetIE_1607", true, kAll},
        {"SetIE_1406", false, kCallServer},
        {"SetIE_1607", false, kCallServer},
        {"AddTrustSite", false, kCallServer},
        {"DelTrustSite", false, kCallServer},
    };
    return rules;
}

const CExternalRule* FindExternalRule(std::string_view method) {
    // The lengths are compared first because a string_view need not end in a null, and because
    // strncasecmp alone would let "Get" match "GetVersion".
    for (const CExternalRule& r : ExternalRules())
        if (method.size() == std::strlen(r.name) &&
            strncasecmp(r.name, method.data(), method.size()) == 0)
            return &r;
    return nullptr;
}

bool MayPageCall(std::string_view method, EPageKind kind) {
    const CExternalRule* rule = FindExternalRule(method);
    // A method without a rule is refused for every kind, so a newly registered handler stays out
    // of reach until the table names it.
    if (!rule) return false;
    // A kind that no case covers leaves the bit at 0, which matches no rule.
    unsigned bit = 0;
    switch (kind) {
        case EPageKind::Program:
            bit = kCallProgram;
            break;
        case EPageKind::Server:
            bit = kCallServer;
            break;
        case EPageKind::Message:
            bit = kCallMessage;
            break;
        case EPageKind::Other:
            bit = kCallOther;
            break;
    }
    return (rule->callers & bit) != 0;
}

std::string DecideShellOpen(EPageKind kind, const std::string& text,
                            const std::vector<std::string>& openable) {
    // A server page's address is returned unchanged and is not compared with the openable files;
    // those count for program pages alone.
    if (kind == EPageKind::Server) {
        const std::string scheme = UriScheme(text);
        return (scheme == "http" || scheme == "https") && !UriOrigin(text).empty() ? text
                                                                                   : std::string();
    }
    if (kind != EPageKind::Program || text.empty()) return std::string();
    // realpath resolves links and ".." and gives null for a path that does not exist. It allocates
    // its result, so each one is copied or compared and then freed.
    char* wanted = realpath(text.c_str(), nullptr);
    if (!wanted) return std::string();
    std::string canonical = wanted;
    std::free(wanted);
    // Both sides are compared in canonical form: "/d/x/../a.pdf" matches a listed "/d/a.pdf" if
    // "/d/x" is a plain directory. A listed file that is gone is passed over, and the canonical
    // path is returned so that what opens is what was compared.
    for (const std::string& file : openable) {
        char* resolved = realpath(file.c_str(), nullptr);
        if (!resolved) continue;
        const bool same = canonical == resolved;
        std::free(resolved);
        if (same) return canonical;
    }
    return std::string();
}

BOOL ParseExternalCall(std::string_view text, CExternalCall& call) {
    // Clears what an earlier call left. On FALSE the fields may be partly filled and must not be
    // used.
    call = {};
    size_t start = 0;
    // For "m=GetVersion&a=1" the first part ends at 12 and start becomes 13; the second ends at
    // 16, the size of the text, and ends the loop. Empty parts, as in "m=X&&a=1", are skipped.
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        const std::string_view part = text.substr(start, amp - start);
        start = amp + 1;
        if (part.empty()) {
            if (amp == text.size()) break;
            continue;
        }
        // The first "=" splits the part, so "a=b=c" gives the argument "b=c", and "a=" gives an
        // empty argument that still keeps its place.
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos) return FALSE;
        std::string value;
        if (!PercentDecode(part.substr(eq + 1), value)) return FALSE;
        // The key is compared undecoded. Arguments collect in order, while a repeated "t" or "m"
        // replaces the earlier one; an unknown key refuses the whole text.
        const std::string_view key = part.substr(0, eq);
        if (key == "t")
            call.token = std::move(value);
        else if (key == "m")
            call.method = std::move(value);
        else if (key == "a")
            call.args.push_back(std::move(value));
        else
            return FALSE;
        if (amp == text.size()) break;
    }
    return !call.method.empty();
}

long ExternalArgToLong(const std::string& arg) {
    size_t b = 0, e = arg.size();
    while (b < e && std::isspace(static_cast<unsigned char>(arg[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(arg[e - 1]))) --e;
    const std::string s = arg.substr(b, e - b);
    if (s == "true") return -1;
    if (s.empty()) return 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The number must use up the whole text: " 12 " gives 12, but "12px" gives 0. "false" ends up
    // here too and gives 0. A number too large for long is held at its limit by strtol.
    return end && *end == '\0' ? v : 0;
}

// Names are not checked for repeats, and Find returns the first match. The handler must be
// callable, since Invoke runs it without a test.
void CExternal::AddMethod(std::string name, bool withResult, Handler handler) {
    m_methods.push_back({std::move(name), withResult, std::move(handler)});
}

const CExternal::Method* CExternal::Find(const std::string& name) const {
    for (const Method& m : m_methods)
        if (strcasecmp(m.name.c_str(), name.c_str()) == 0) return &m;
    return nullptr;
}

BOOL CExternal::Invoke(const CExternalCall& call, EPageKind kind, bool withResult,
                       std::string& result) const {
    result.clear();
    const Method* m = Find(call.method);
    // The rule is looked up by the registered name, not the page's spelling. The road must match
    // as well, so a method with a result cannot be run through a script message.
    if (!m || m->withResult != withResult || !MayPageCall(m->name, kind)) return FALSE;
    // The kind is passed on so that a handler can narrow further what the table allows.
    result = m->handler(call.args, kind);
    return TRUE;
}

// Names without a result need no entry in the script: any name not in its table is sent as a
// message, and Invoke refuses it if it is unknown.
std::string CExternal::BuildPageScript(const std::string& messageHandler) const {
    std::string withResult;
    for (const Method& m : m_methods) {
        if (!m.withResult) continue;
        std::string lower = m.name;
        // The script looks names up by their lower-case form, so the keys must be lowered here.
        // The comma after the last entry is valid in a JavaScript object.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        withResult += JavaScriptStringLiteral(lower) + ": true, ";
    }
    // Requests go to the hosts "call" and "token" under this scheme, so whatever answers the
    // scheme must know both.
    const std::string scheme = kExternalScheme;
    // The requests are synchronous because a page expects the result as the return value; a
    // failure gives an empty string. The token is fetched at the first call without a result and
    // kept for later ones; without a token nothing is posted. XMLHttpRequest and the encoder are
    // held in local variables, so later changes to them on window have no effect here. "then"
    // stays undefined, or a promise resolved with this object would take it for another promise.
    // Functions are cached by lower-case name, so reading a method twice gives the same one.
    return R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var withResult = {)JS" +
           withResult + R"JS(};
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers ? handlers[)JS" +
           JavaScriptStringLiteral(messageHandler) + R"JS(] : null;
  var post = handler ? handler.postMessage.bind(handler) : null;
  var XHR = window.XMLHttpRequest, encode = window.encodeURIComponent, token = '';
  function send(what, body) {
    try {
      var x = new XHR();
      x.open('POST', ')JS" +
           scheme + R"JS(://' + what + '/', false);
      x.send(body);
      return x.status === 200 ? x.responseText : '';
    } catch (e) {
      return '';
    }
  }
  function call(name, args) {
    var body = 'm=' + encode(name);
    for (var i = 0; i < args.length; i++) body += '&a=' + encode(String(args[i]));
    if (withResult[name.toLowerCase()]) return send('call', body);
    if (!token) token = send('token', '');
    if (post && token) post('t=' + encode(token) + '&' + body);
    return undefined;
  }
  var methods = {};
  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string' || name === 'then') return undefined;
      var key = name.toLowerCase();
      if (!methods[key]) methods[key] = function () { return call(name, arguments); };
      return methods[key];
    },
    has: function () { return true; },
    set: function () { return true; }
  });
  Object.defineProperty(window, 'external', { value: external, writable: false, configurable: false });
})();
)JS";
}
