// The page scripting object of one embedded browser (window.external). Pages
// reach it through a script injected into their top frame: calls with a
// result travel as a synchronous request to the internal call scheme, calls
// without one as a script message carrying the page's token. The view checks
// where a call comes from (its own page, the page's origin, the token) and
// hands it here with the page's kind; each method decides what it allows for
// that kind.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwnd/reading/readingviewmodel.h"

// One call as a page sends it: "m=<method>&a=<arg>&a=<arg>...", each part
// percent-encoded; script messages put "t=<token>&" in front.
struct CExternalCall {
    std::string token;
    std::string method;
    std::vector<std::string> args;
};
// FALSE for a text that is not of that form or names no method.
BOOL ParseExternalCall(std::string_view text, CExternalCall& call);

// The JavaScript value of an argument as a number (like a variant change to
// long): decimal text, optionally signed, with blanks around; "true" is -1
// and "false" 0 as for BOOL; anything else 0.
long ExternalArgToLong(const std::string& arg);

// Which page may call which method of the scripting object: the one table
// every call is checked against before its method runs. A frame of another
// origin inside a page may call nothing (the view refuses it before this
// table is asked).
enum EPageKindMask : unsigned {
    kCallProgram = 1u << 0,
    kCallServer = 1u << 1,
    kCallMessage = 1u << 2,
    kCallOther = 1u << 3,
};
struct CExternalRule {
    const char* name;
    bool withResult;
    unsigned callers;  // EPageKindMask bits
};
// The twenty methods, by name as pages call them.
const std::vector<CExternalRule>& ExternalRules();
// The rule of a method (any case), or null.
const CExternalRule* FindExternalRule(std::string_view method);
// TRUE when a page of that kind may call the method.
bool MayPageCall(std::string_view method, EPageKind kind);

// What ShellExecuteFromIE opens for a page: from a server page an http or
// https address only; from a program page only one of the page's openable
// files that exists, the same file on its canonical path; from any other
// page nothing. "" when nothing is to be opened.
std::string DecideShellOpen(EPageKind kind, const std::string& text,
                            const std::vector<std::string>& openable);

class CExternal {
public:
    using Handler =
        std::function<std::string(const std::vector<std::string>& args, EPageKind kind)>;

    // Adds a method. Pages call it by name without regard to case; a method
    // with a result is only answered on the synchronous road, one without
    // only through script messages.
    void AddMethod(std::string name, bool withResult, Handler handler);

    // Runs a call. FALSE (nothing run) for an unknown method or one called
    // on the wrong road.
    BOOL Invoke(const CExternalCall& call, EPageKind kind, bool withResult,
                std::string& result) const;

    // The top-frame script that defines window.external for the page.
    // messageHandler is the script message handler's name.
    std::string BuildPageScript(const std::string& messageHandler) const;

private:
    struct Method {
        std::string name;
        bool withResult;
        Handler handler;
    };
    const Method* Find(const std::string& name) const;
    std::vector<Method> m_methods;
};
