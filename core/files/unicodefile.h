// A line-oriented text file that reads code page 936, UTF-8 and UTF-16 files
// (little- or big-endian, told by the byte-order mark) and hands every line
// over as UTF-8, the program's own text form.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

class CUnicodeStdioFile {
public:
    // Open flags (the values of the classic file class, plus our own).
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // WriteString writes UTF-16LE with a byte-order mark.
        modeUnicode = 0x20000,
    };

    CUnicodeStdioFile() = default;
    virtual ~CUnicodeStdioFile();
    CUnicodeStdioFile(const CUnicodeStdioFile&) = delete;
    CUnicodeStdioFile& operator=(const CUnicodeStdioFile&) = delete;

    // The code page of the file's 8-bit text: 936 (GBK) or 65001 (UTF-8);
    // -1, the default, is the user's code page (UTF-8 here).
    void SetCodePage(int codePage) { m_codePage = codePage; }
    int GetCodePage() const { return m_codePage; }
    virtual void SetFilePath(const std::string& path) { m_path = path; }
    const std::string& GetFilePath() const { return m_path; }

    // Opens the file; FALSE on failure, with errno in *error when given.
    virtual BOOL Open(const std::string& path, UINT flags, int* error = nullptr);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Clears the Unicode flag; for reading in text mode, sets it when the
    // file starts with a UTF-16 byte-order mark and switches to binary.
    void AdjustOpenFlags(const std::string& path, UINT& flags);
    // TRUE when the file starts with FF FE or FE FF.
    static BOOL IsUnicodeFile(const std::string& path);
    bool IsUnicode() const { return m_unicode; }

    // TRUE (and the position after the mark) when the open file starts with
    // EF BB BF; otherwise the position goes back to the start.
    BOOL HasUtf8Bom();

    // The next line without its CR LF, CR or LF; FALSE at the end of the
    // file or on a read error (HasError then tells). Lines are returned
    // whole, however long. Bytes the file's code page cannot read become "#".
    virtual BOOL ReadString(std::string& line);
    // Writes the UTF-8 text in the file's form: UTF-16LE (with the mark at
    // the start) under modeUnicode, else in the file's code page, where
    // characters it cannot hold become "#".
    virtual BOOL WriteString(std::string_view text);

    bool HasError() const { return m_error; }

private:
    BOOL ReadUnicodeLine(std::string& line);

    std::FILE* m_file = nullptr;
    std::string m_path;
    bool m_unicode = false;
    bool m_bigEndian = false;
    bool m_error = false;
    UINT m_openFlags = 0;
    int m_codePage = -1;
};

// The user's code page; text inside the program is UTF-8, so 65001.
int GetUserAnsiCodePage();
// Code page text to UTF-16 (code page -1: the user's). The number of units;
// 0 for an empty text or an unknown code page.
int AnsiToWide(std::string_view text, std::u16string& wide, int codePage);
// UTF-16 to the code page; characters it cannot hold become "#". The number
// of bytes; 0 for an empty text or an unknown code page.
int WideToAnsi(std::u16string_view wide, std::string& text, int codePage);
// The bytes WideToAnsi needs, one terminating zero included.
int WideToAnsiLength(std::u16string_view wide, int codePage);
