// The rule books of RealMedia streams: which of a stream's rules a client of
// a given bandwidth subscribes to. A small recursive-descent evaluator:
//
//   rule book:  rule*                       (rules numbered from 0)
//   rule:       '#' condition (',' assignment)* ';'
//             | [assignment] (',' assignment)* ';'      (always matches)
//   condition:  comparison (('&' | '|') comparison)*    (left to right)
//   comparison: operand (('<' | '<=' | '=' | '>=' | '>') operand)*
//   operand:    '$' identifier | number | '(' condition ')'
//   assignment: identifier '=' (number | string | identifier)
//
// The variables are "Bandwidth" and "OldPNMPlayer" (0); unknown ones are 0.
// A syntax error is noted and evaluation goes on as if the expected symbol
// had been there, taking the one in its place. A character that starts no
// symbol ends the rule book. Rule books are server input: nesting, numbers
// and texts are bounded.
#pragma once

#include <string>
#include <vector>

struct CAsmMatch {
    std::vector<int> rules;           // the matching rules, at most 15
    std::vector<std::string> errors;  // the first syntax errors, in order
};

CAsmMatch AsmRuleBookMatch(const std::string& ruleBook, int bandwidth);

// The matching rule numbers followed by -1 (16 entries); returns the count.
int AsmRuleBookMatch(const std::string& ruleBook, int bandwidth, int matches[16]);
