// Entity references resolved in one pass over a document's text before it is
// parsed. libxml2 copies the text gathered so far again at every reference
// to a declared entity, so a document with hundreds of thousands of them
// cost minutes; characters and plain text cost it nothing.
//
// What is resolved, in element content and attribute values (never inside
// the DOCTYPE, CDATA sections, comments or processing instructions):
//   - references to the entities the document's internal subset declares
//     whose replacement text is plain text (character references, the
//     predefined entities, HTML names and other such entities included,
//     nested a few levels deep): the text itself, with & < > " ' written as
//     the predefined entities, so it reads exactly as the parser would
//     have expanded it;
//   - HTML entity names the document does not declare (&mdash;, &hellip;):
//     their characters; &nbsp; a plain space, as the program's feed DTD
//     has it.
// The predefined entities stay as written (the parser reads them as
// characters). References to entities that hold mark-up, or that the pass
// cannot see (declared through a parameter entity), stay for the parser:
// there may be at most kMaxUnresolvedEntityReferences of them. What the
// resolved references add to the text is bounded too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kMaxUnresolvedEntityReferences = 10000;
// The resolved references may add at most this many bytes, or twice as many
// as the text holds, whichever is more.
constexpr size_t kMinEntityExpansionAllowance = size_t{16} << 20;

enum class EEntityPass {
    unchanged,  // nothing to resolve: parse the text as it is
    resolved,   // parse `out`
    refused,    // past a bound: the document is not read; `error` says why
};

// utf8: the text is parsed as UTF-8, so characters may be written as they
// are; otherwise characters beyond ASCII are written as character
// references.
EEntityPass ResolveEntityReferences(std::string_view text, std::string& out, std::string& error,
                                    bool utf8);
