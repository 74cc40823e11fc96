// Summary properties of a file (title, subject, author, ...), kept with the
// file itself in a user extended attribute, so that a downloaded media file
// tells where it came from without a database lookup.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// Property identifiers of the summary information set.
constexpr UINT PIDSI_TITLE = 2;
constexpr UINT PIDSI_SUBJECT = 3;
constexpr UINT PIDSI_AUTHOR = 4;
constexpr UINT PIDSI_KEYWORDS = 5;
constexpr UINT PIDSI_COMMENTS = 6;
constexpr UINT PIDSI_TEMPLATE = 7;
constexpr UINT PIDSI_LASTAUTHOR = 8;
constexpr UINT PIDSI_REVNUMBER = 9;
constexpr UINT PIDSI_EDITTIME = 10;
constexpr UINT PIDSI_LASTPRINTED = 11;
constexpr UINT PIDSI_CREATE_DTM = 12;
constexpr UINT PIDSI_LASTSAVE_DTM = 13;
constexpr UINT PIDSI_PAGECOUNT = 14;
constexpr UINT PIDSI_WORDCOUNT = 15;
constexpr UINT PIDSI_CHARCOUNT = 16;
constexpr UINT PIDSI_THUMBNAIL = 17;
constexpr UINT PIDSI_APPNAME = 18;
constexpr UINT PIDSI_DOC_SECURITY = 19;

// Format identifier of the summary information set.
inline constexpr const char* FMTID_SummaryInformation = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}";

// The extended attribute that holds a file's summary set.
inline constexpr const char* SUMMARY_XATTR_NAME = "user.quorvel.summary";

// One typed property value, with the type codes of the property-set format.
struct CPropValue {
    enum Type : UINT {
        Empty = 0,
        Null = 1,
        Int16 = 2,
        Int32 = 3,
        Real32 = 4,
        Real64 = 5,
        WideString = 8,  // UTF-16 text
        Boolean = 11,
        AnsiString = 30,  // the program's own text (UTF-8)
        FileTime = 64,    // 100-ns intervals since 1601-01-01 UTC
    };
    UINT type = Empty;
    std::int64_t intValue = 0;   // Int16, Int32
    double realValue = 0;        // Real32, Real64
    bool boolValue = false;      // Boolean
    std::u16string wide;         // WideString
    std::string text;            // AnsiString
    std::uint64_t fileTime = 0;  // FileTime

    static CPropValue FromText(std::string value) {
        CPropValue v;
        v.type = AnsiString;
        v.text = std::move(value);
        return v;
    }
};

// The text form of one property value; types without a text form give an
// empty text. File times are shown in local time.
void FormatProperty(const CPropValue& value, std::string& text);

// Stores the given properties as texts in the file's summary set (created when
// the file has none), keeping the set's other properties. FALSE when the file
// cannot be opened for writing, is locked by another user of the set, or its
// file system keeps no extended attributes.
BOOL WriteProperties(const std::string& path, int count, const UINT* ids,
                     const std::string* values);

class CSummaryInfo {
public:
    CSummaryInfo() = default;
    virtual ~CSummaryInfo() = default;

    // Title, subject, author, comments, keywords and created.
    BOOL Write(const std::string& path);
    // Fills the fields from the file's set. TRUE when the file's storage could
    // be opened; a file without a set leaves the fields as they are.
    BOOL Read(const std::string& path);

    std::string title;           // 2
    std::string subject;         // 3
    std::string keywords;        // 5
    std::string author;          // 4
    std::string comments;        // 6
    std::string templateName;    // 7
    std::string lastAuthor;      // 8
    std::string revisionNumber;  // 9
    std::string editTime;        // 10
    std::string lastPrinted;     // 11
    std::string created;         // 12, a "%Y-%m-%d %H:%M:%S" text
    std::string lastSaved;       // 13
    std::string charCount;       // 16
    std::string wordCount;       // 15
    std::string thumbnail;       // 17
    std::string appName;         // 18
    std::string security;        // 19

protected:
    // Reads the set from an open file; FALSE when the file has no set.
    BOOL ReadProperties(int fd);

private:
    std::string* FieldOf(UINT id);
};
