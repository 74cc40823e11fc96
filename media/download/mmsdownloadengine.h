// The download engine for mms and mmst addresses: the MMS command sequence
// of a streaming player over TCP, the stream's ASF header and its data
// packets (padded to the packet length) written one after the other, so the
// partial file is a playable ASF file.
//
// Resume is by packet: the number of data packets in the file is kept in the
// resume trailer and asked for as the first packet of the next run. Server
// messages are framed by their length field, whatever pieces TCP delivers
// them in, and every length the server gives is checked before use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/download/streamdownloadengine.h"
#include "media/download/tcpsocket.h"

constexpr DWORD MMS_MAGIC = 0xB00BFACE;
constexpr DWORD MMS_PROTOCOL = 0x20534D4D;  // "MMS "
constexpr std::size_t MMS_MAX_MESSAGE = 102400;
constexpr std::size_t MMS_MAX_HEADER = 8192;
// ASF data packets are at most this long.
constexpr DWORD MMS_MAX_PACKET = 65536;

// One command message: the 48-byte head and the payload.
std::string MmsBuildCommand(DWORD sequence, DWORD command, DWORD prefix1, DWORD prefix2,
                            const std::string& payload);
void MmsAppendU32(std::string& out, DWORD value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of the digits 0-9 and A-E.
std::string MmsMakeClientGuid();
// Each byte widened to a UTF-16 character, as the protocol's texts are.
std::string MmsBytesToUtf16(const std::string& bytes);
// A UTF-8 text as UTF-16 little-endian (no terminator).
std::string MmsUtf8ToUtf16(const std::string& text);

// The payloads of the commands the client sends.
std::string MmsPayloadConnect(const std::string& guid, const std::string& serverAddress);
std::string MmsPayloadTransport(const std::string& localAddress, int localPort);
std::string MmsPayloadOpenFile(const std::string& path);
std::string MmsPayloadHeaderRequest();
std::string MmsPayloadStreams(const std::vector<int>& streams);
std::string MmsPayloadStart(BOOL resume, DWORD firstPacket);

// What the ASF header tells: the fixed packet length, the stream numbers
// (at most 25) and the Data Object's size (-1 without one).
struct CAsfHeaderInfo {
    DWORD packetLength = 0;
    std::vector<int> streams;
    std::int64_t dataSize = -1;
};
// FALSE for a header without File Properties, with a packet length of 0 or
// above the limit, or with an object that runs past the header.
BOOL MmsParseAsfHeader(const std::string& header, CAsfHeaderInfo& info);

// The parts of an mms or mmst address.
struct CMmsUrl {
    std::string host;
    int port = 1755;
    std::string path;  // after the host's '/'
};
BOOL ParseMmsUrl(const std::string& url, CMmsUrl& out);

class CMmsDownloadEngine : public CStreamDownloadEngine {
public:
    CMmsDownloadEngine();
    ~CMmsDownloadEngine() override;

    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string& password) override;
    const CMmsUrl& Address() const { return m_address; }
    void SetTcpOptions(const CTcpOptions& options) { m_tcp = options; }
    // Data packets in the file so far (the resume value).
    DWORD PacketCount() const { return ResumeValue(); }

protected:
    DownloadWorker MakeWorker(BOOL resume) override;

private:
    CMmsUrl m_address;
    CTcpOptions m_tcp;
    std::string m_guid;
};
