/*
 * Sends caller-built form records as one POST body, walking the same records twice. The first pass
 * validates them, measures their contents and writes the lengths back into the slots; the second
 * streams the heads and contents by those stored lengths, so the passes must agree on every fixed
 * piece of text. Contents that come from a file or need scrambling go through one working buffer.
 * A file that cannot be sent whole normally only sets a flag, which turns the closing "mkc_valid"
 * to "0" and the result to 8, while a failed write ends the upload at once with 9.
 */
#include "infrastructure/crashreport/FormUpload.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "infrastructure/net/HttpClient.h"
#include "infrastructure/platform/Charset.h"

namespace Products::Common::Brix::CrashReport
{

namespace
{

constexpr std::size_t kPieceSize = 16384;
constexpr int kTimeoutSeconds = 60;
// ComputeFormLength counts these four texts as plain numbers (82 and 102), so changing one here
// means changing the sums there, or the declared body length no longer matches what is sent.
constexpr const char* kTextHeadStart = "Content-Disposition: form-data; name=\"";
constexpr const char* kTextHeadEnd = "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
constexpr const char* kFileNameStart = "\"; filename=\"";
constexpr const char* kFileHeadEnd = "\"\r\nContent-Type: application/octet-stream\r\n\r\n";

// Indexed directly by the return code, so the order is fixed: entries 6 and 8 to 11 must stay in
// step with UploadReturnCode, and the last, 31, is the highest code MapHttpResult gives.
const char* const kReturnCodeNames[] = {
    "OK",
    "ERR_MEMORY_ERROR",
    "ERR_CANT_CREATE_SOCKET",
    "ERR_HOST_NOT_FOUND",
    "ERR_CANT_CONNECT_TO_HOST",
    "ERR_PROXY_AUTHORIZATION",
    "ERR_BAD_PARAMS",
    "ERR_TOO_BIG_PARAMS",
    "ERR_PROCESSING_FILE",
    "ERR_SENDING",
    "ERR_BAD_SERVER_REPLY",
    "ERR_INTERNAL",
    "ERR_PROXY_NOT_FOUND",
    "ERR_CANT_CONNECT_TO_PROXY",
    "ERR_RECEIVING",
    "ERR_OBJECT_NOT_FOUND",
    "ERR_OBJECT_MOVED",
    "ERR_USE_PROXY",
    "ERR_CANT_DOWNLOAD",
    "ERR_AUTHORIZATION",
    "ERR_ACCESS_DENIED",
    "ERR_SERVER_ERROR",
    "ERR_UNKNOWN",
    "ERR_INTERRUPTED",
    "ERR_PENDING",
    "ERR_UNKNWN_PROT",
    "ERR_METHOD_NOT_ALLOWED",
    "ERR_CISCO_REFRESH_RETRIES",
    "ERR_TOO_MUCH_DATA",
    "ERR_BAD_STATE",
    "ERR_NOT_SUPPORTED",
    "ERR_RESPONSE_EMPTY",
};

// Decides which head a part gets. PART_SCRAMBLED_SLICE_DATA is missing on purpose of its layout:
// it is read from a file but carries no file name, so it goes out under the shorter text head.
bool IsFileType(std::uint32_t type)
{
    return type == PART_FILE_DATA || type == PART_SCRAMBLED_FILE || type == PART_SCRAMBLED_FILE_SLICE ||
           type == PART_FILE || type == PART_FILE_SLICE;
}

bool IsRange(std::uint32_t type)
{
    return type == PART_SCRAMBLED_FILE_SLICE || type == PART_SCRAMBLED_SLICE_DATA || type == PART_FILE_SLICE;
}

// These files are kept with the data variant's substitution applied, which WriteFile takes off
// again before it scrambles for the transfer.
bool ReadsUnscrambled(std::uint32_t type)
{
    return type == PART_SCRAMBLED_FILE || type == PART_SCRAMBLED_FILE_SLICE ||
           type == PART_SCRAMBLED_SLICE_DATA;
}

template <typename T>
T* Pointer(std::uint64_t slot)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(slot));
}

// Steps by the record's own size in bytes, not by sizeof(FormPart), so a caller may use longer
// records. A size below 64 would land inside the current record, which is why ComputeFormLength
// rejects it before walking on.
FormPart* Next(FormPart* part)
{
    return reinterpret_cast<FormPart*>(reinterpret_cast<unsigned char*>(part) + part->recordSize);
}

// Whole files keep their path in slot A because MeasureContent overwrites their slot C with the
// size; ranges need slot A for the offset and keep the path in slot C.
const char16_t* PathOf(const FormPart& part)
{
    return Pointer<const char16_t>(IsRange(part.type) ? part.slotC : part.slotA);
}

const char* FileNameOf(const FormPart& part)
{
    switch (part.type)
    {
        case PART_FILE_DATA:
            return Pointer<const char>(part.slotC);
        case PART_SCRAMBLED_FILE:
        case PART_FILE:
            return Pointer<const char>(part.slotB);
        default:
            return Pointer<const char>(part.slotD);
    }
}

// Leaves the size untouched on failure, so callers start from zero and check the result.
bool FileSize(const char16_t* path, std::uint64_t& size)
{
    struct stat information = {};
    if (path == nullptr || stat(Utf16ToLocaleString(path).c_str(), &information) != 0)
    {
        return false;
    }
    size = static_cast<std::uint64_t>(information.st_size);
    return true;
}

// The content length of a part; corrects ranges and stores the measured
// values into the caller's record.
std::uint64_t MeasureContent(FormPart& part)
{
    switch (part.type)
    {
        case PART_TEXT:
            part.slotB = std::strlen(Pointer<const char>(part.slotA));
            return part.slotB;
        case PART_DATA:
        case PART_FILE_DATA:
            return part.slotB;
        case PART_FILE:
        case PART_SCRAMBLED_FILE:
        {
            std::uint64_t size = 0;
            // A file that cannot be measured counts as empty here instead of failing the form. If
            // WriteFile cannot open it either, the part is marked incomplete there.
            part.slotC = FileSize(Pointer<const char16_t>(part.slotA), size) ? size : 0;
            return part.slotC;
        }
        default:
        {
            std::uint64_t size = 0;
            if (!FileSize(Pointer<const char16_t>(part.slotC), size))
            {
                // With offset and length both zero the part adds no content bytes, so the declared
                // length still holds when WriteFile then fails to open the file.
                part.slotA = 0;
                part.slotB = 0;
                return 0;
            }
            // Only the low 32 bits of slot A are the offset, and PostMultipartForm masks it the
            // same way: 0x100000010 means offset 0x10.
            const std::uint64_t offset = part.slotA & 0xFFFFFFFFu;
            if (size - offset < part.slotB)
            {
                part.slotB = 0;
            }
            if (size < offset)
            {
                part.slotA = 0;
            }
            return part.slotB;
        }
    }
}

// The body length of the parts and the validity part; false when a record
// is invalid (every record is still visited).
bool ComputeFormLength(FormPart* parts, std::int32_t count, FormPart& valid, std::size_t boundaryLength,
                       std::uint64_t& total)
{
    bool ok = true;
    total = 0;
    FormPart* part = parts;
    // Runs one turn more than there are records; the extra turn measures the validity part with
    // the same rules, so its length is in the total too.
    for (std::int32_t i = 0; i <= count; ++i)
    {
        FormPart& current = i == count ? valid : *part;
        // The order of the tests matters: the size and type are checked before the slots are
        // interpreted, and FileNameOf is asked only for types that carry a file name. The number 4
        // lies within the range but is no part type.
        const bool recordOk = current.recordSize >= sizeof(FormPart) && current.type <= PART_FILE_SLICE &&
                              current.type != 4 && current.name != nullptr &&
                              (current.type != PART_TEXT || current.slotA != 0) &&
                              (!IsFileType(current.type) || FileNameOf(current) != nullptr);
        if (!recordOk)
        {
            ok = false;
        }
        else if (IsFileType(current.type))
        {
            // The 102 is 4 for the dashes and line end around the boundary, 38 for the text up to
            // the name, 13 for the file name's start, 45 for the rest of the head and 2 for the
            // line end after the content.
            total += boundaryLength + 102 + std::strlen(current.name) + std::strlen(FileNameOf(current)) +
                     MeasureContent(current);
        }
        else
        {
            // The 82 is 4 + 38 + 38 + 2, counted the same way with the text head. For "mkc_valid"
            // with its one-character value and the 39-character boundary this gives 39 + 82 + 9 +
            // 1 = 131.
            total += boundaryLength + 82 + std::strlen(current.name) + MeasureContent(current);
        }
        if (i < count)
        {
            // A record shorter than its layout cannot say where the next one
            // starts; the rest is not walked.
            if (current.recordSize < sizeof(FormPart))
            {
                return false;
            }
            part = Next(part);
        }
    }
    // The closing line: the boundary with two dashes on each side and a line end.
    total += boundaryLength + 6;
    return ok;
}

std::string RequestPath(const char* path)
{
    const auto after = [path](std::size_t skip) -> std::string
    {
        const char* slash = std::strchr(path + skip, '/');
        return slash ? std::string(slash) : std::string();
    };
    if (strncasecmp(path, "https://", 8) == 0)
    {
        return after(8);
    }
    if (strncasecmp(path, "http://", 7) == 0)
    {
        return after(7);
    }
    return path;
}

class CFormWriter
{
public:
    // Keeps the key by reference, so the key must outlive the writer.
    CFormWriter(_HTTP_HANDLE_A* handle, const CrashScrambleKey& key) : m_handle(handle), m_key(key) {}

    bool Write(const void* data, std::size_t size)
    {
        return size == 0 || HttpWriteRequestBody(m_handle, data, size) == HTTP_OK;
    }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

    // Memory content, scrambled through a working buffer when asked so the
    // caller's bytes stay untouched.
    bool WriteMemory(const FormPart& part, const void* data, std::uint64_t length)
    {
        if (length == 0)
        {
            return true;
        }
        // Missing data is an error only when a length was promised; a null pointer with length
        // zero has already passed above.
        if (data == nullptr)
        {
            return false;
        }
        if (!part.scramble)
        {
            return Write(data, length);
        }
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::uint64_t done = 0; done < length;)
        {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, length - done));
            std::memcpy(m_buffer, bytes + done, piece);
            // The position runs on across pieces, so the split does not show in the result: the
            // second piece starts at byte 16384, which takes table entry 16384 % 206 = 110.
            if (part.type == PART_TEXT)
            {
                ScrambleText(m_key, m_buffer, piece, done);
            }
            else
            {
                ScrambleData(m_key, m_buffer, piece, done);
            }
            if (!Write(m_buffer, piece))
            {
                return false;
            }
            done += piece;
        }
        return true;
    }

    // Incomplete means the file let the part down but the connection still works; SendFailed means
    // that nothing more can be written.
    enum class FileOutcome
    {
        Complete,
        Incomplete,
        SendFailed
    };

    FileOutcome WriteFile(const FormPart& part, std::uint64_t offset, std::uint64_t length)
    {
        const char16_t* path = PathOf(part);
        const int fd = path ? open(Utf16ToLocaleString(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0)
        {
            return FileOutcome::Incomplete;
        }
        // Closes the descriptor on every return below, which also gives up the lock.
        std::unique_ptr<int, void (*)(int*)> closer(new int(fd),
                                                    [](int* descriptor)
                                                    {
                                                        close(*descriptor);
                                                        delete descriptor;
                                                    });
        // A shared lock, asked for without waiting: if another process holds the file exclusively,
        // the part is incomplete at once and the upload does not stall.
        if (flock(fd, LOCK_SH | LOCK_NB) != 0)
        {
            return FileOutcome::Incomplete;
        }
        if (offset != 0 && lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        {
            return FileOutcome::Incomplete;
        }
        std::uint64_t sent = 0;
        while (sent < length)
        {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, length - sent));
            const ssize_t got = read(fd, m_buffer, want);
            // End of file before the measured length, as when the file shrank after the first
            // pass, is treated like a read error.
            if (got <= 0)
            {
                return FileOutcome::Incomplete;
            }
            const auto count = static_cast<std::size_t>(got);
            if (ReadsUnscrambled(part.type))
            {
                UnscrambleStored(m_key, m_buffer, count);
            }
            if (part.scramble)
            {
                // Numbered from the start of the part's content, not of the file, so a range
                // starts at table entry 0 whatever its offset. Advancing by the bytes actually
                // read keeps short reads in step.
                ScrambleData(m_key, m_buffer, count, sent);
            }
            if (!Write(m_buffer, count))
            {
                return FileOutcome::SendFailed;
            }
            sent += count;
        }
        // A whole file that grew since it was measured is cut at the
        // measured length; a range ends where it was asked to.
        unsigned char probe = 0;
        return IsRange(part.type) || read(fd, &probe, 1) == 0 ? FileOutcome::Complete
                                                              : FileOutcome::Incomplete;
    }

private:
    _HTTP_HANDLE_A* m_handle;
    const CrashScrambleKey& m_key;
    unsigned char m_buffer[kPieceSize];
};

}  // namespace

std::string ReturnCodeName(int code)
{
    if (code >= 0 && code < static_cast<int>(std::size(kReturnCodeNames)))
    {
        return kReturnCodeNames[code];
    }
    return "Unknown return code: " + std::to_string(code);
}

// Shifts blocks of consecutive client codes onto the upload codes: 20001 to 20005 become 2 to 6,
// 20008 to 20019 become 12 to 23, and 20021 to 20028 become 24 to 31. Anything else becomes 11.
// Success has no branch of its own, so callers test for HTTP_OK first.
int MapHttpResult(int code)
{
    if (code == HTTP_E_OUT_OF_MEMORY)
        return 1;
    if (code >= 20001 && code <= 20005)
        return code - 20001 + 2;
    if (code == HTTP_E_SEND_FAILED)
        return UPLOAD_ERR_SENDING;
    if (code == HTTP_E_MALFORMED)
        return UPLOAD_ERR_BAD_SERVER_REPLY;
    if (code >= 20008 && code <= 20019)
        return code - 20008 + 12;
    if (code == HTTP_E_END_OF_BODY)
        return UPLOAD_OK;
    if (code >= 20021 && code <= 20028)
        return code - 20021 + 24;
    return UPLOAD_ERR_INTERNAL;
}

void ScrambleText(const CrashScrambleKey& key, unsigned char* data, std::size_t count, std::uint64_t position)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char k = key.table[(position + i) % CrashScrambleKey::kTableSize];
        // Equal bytes would give zero, so they are left alone: with key byte 0x41, 0x41 stays and
        // 0x42 becomes 0x03. For text without zero bytes, a second run with the same positions
        // restores the original.
        if (data[i] != k)
        {
            data[i] = static_cast<unsigned char>(data[i] ^ k);
        }
    }
}

void ScrambleData(const CrashScrambleKey& key, unsigned char* data, std::size_t count, std::uint64_t position)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // The sum wraps at 256. With made-up constants k1 = 0x0F and k2 = 0x10, 0xF5 becomes 0xFA
        // and then 0x0A, before the table byte is applied.
        const auto substituted = static_cast<unsigned char>((data[i] ^ key.k1) + key.k2);
        data[i] = static_cast<unsigned char>(substituted ^
                                             key.table[(position + i) % CrashScrambleKey::kTableSize]);
    }
}

void UnscrambleStored(const CrashScrambleKey& key, unsigned char* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Undoes the steps in reverse order, again modulo 256: with the same made-up constants
        // 0x0A becomes 0xFA and then 0xF5. The table takes no part, so no position is needed.
        data[i] = static_cast<unsigned char>(static_cast<unsigned char>(data[i] - key.k2) ^ key.k1);
    }
}

int PostMultipartForm(const char* host, std::int32_t port, const char* path, FormPart* parts,
                      std::int32_t partCount, char* reply, std::size_t replyCapacity, std::size_t* received,
                      const char* proxyHost, std::int32_t proxyPort, const char* proxyUser,
                      const char* proxyPassword, bool useTls, const CrashScrambleKey& key)
{
    if (received != nullptr)
    {
        *received = 0;
    }
    if (host == nullptr || (replyCapacity != 0 && reply == nullptr) || path == nullptr || parts == nullptr ||
        partCount <= 0)
    {
        return UPLOAD_ERR_BAD_PARAMS;
    }
    char stamp[16];
    std::snprintf(stamp, sizeof(stamp), "%8x", static_cast<unsigned>(std::time(nullptr)));
    // Seven of the eight hexadecimal digits of the time are used, which makes 24 + 8 + 7 = 39
    // characters. The length pass and every head use this one string.
    const std::string boundary = std::string(24, '-') + "3kMBisMe" + std::string(stamp, 7);

    FormPart valid;
    valid.name = "mkc_valid";
    valid.slotA = reinterpret_cast<std::uintptr_t>("1");
    std::uint64_t length = 0;
    // Must come before the sending loop: besides the total it sets slot B of the text parts,
    // including the validity part, and slot C of whole files, which the loop uses as lengths.
    if (!ComputeFormLength(parts, partCount, valid, boundary.size(), length))
    {
        return UPLOAD_ERR_BAD_PARAMS;
    }

    const std::string requestPath = RequestPath(path);
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    _HTTP_TARGET_A target{host,  port,  requestPath.c_str(),       proxyHost, proxyPort, useTls,
                          false, false, HTTP_STATUS_TABLE_PLATFORM};
    _HTTP_CREDENTIALS_A credentials{nullptr, nullptr, proxyUser, proxyPassword};
    _HTTP_BODY_A body{static_cast<int64_t>(length), nullptr, nullptr, contentType.c_str()};
    _HTTP_HANDLE_A* handle = nullptr;
    // The TLS engine is set up once per process; later calls change nothing.
    const int initialized = HttpInitialize(0);
    if (initialized != HTTP_OK)
    {
        return MapHttpResult(initialized);
    }
    const int opened = HttpOpenRequest(HTTP_METHOD_POST, &target, &credentials, &body, &handle, nullptr,
                                       kTimeoutSeconds, nullptr, nullptr, nullptr);
    if (opened != HTTP_OK)
    {
        return MapHttpResult(opened);
    }
    // From here on every return closes the request.
    std::unique_ptr<_HTTP_HANDLE_A, int (*)(_HTTP_HANDLE_A*)> request(handle, HttpCloseRequest);

    auto writer = std::make_unique<CFormWriter>(handle, key);
    bool incomplete = false;
    FormPart* part = parts;
    for (std::int32_t i = 0; i <= partCount; ++i)
    {
        FormPart& current = i == partCount ? valid : *part;
        if (i == partCount && incomplete)
        {
            // "0" is as long as the "1" that was measured, so the declared length stays right. The
            // part goes last because only then is the outcome of all files known.
            current.slotA = reinterpret_cast<std::uintptr_t>("0");
        }
        std::string head = "--" + boundary + "\r\n" + kTextHeadStart + current.name;
        if (IsFileType(current.type))
        {
            head += std::string(kFileNameStart) + FileNameOf(current) + kFileHeadEnd;
        }
        else
        {
            head += kTextHeadEnd;
        }
        bool sent = writer->Write(head);
        switch (current.type)
        {
            case PART_TEXT:
                sent =
                    sent && writer->WriteMemory(current, Pointer<const char>(current.slotA), current.slotB);
                break;
            case PART_DATA:
            case PART_FILE_DATA:
                sent =
                    sent && writer->WriteMemory(current, Pointer<const void>(current.slotA), current.slotB);
                break;
            default:
                if (sent)
                {
                    const bool range = IsRange(current.type);
                    const auto outcome = writer->WriteFile(current, range ? current.slotA & 0xFFFFFFFFu : 0,
                                                           range ? current.slotB : current.slotC);
                    // An incomplete PART_SCRAMBLED_SLICE_DATA is treated as a failed send and ends
                    // the upload with 9; for the other file types the remaining parts are still
                    // sent.
                    sent = outcome != CFormWriter::FileOutcome::SendFailed &&
                           (outcome == CFormWriter::FileOutcome::Complete ||
                            current.type != PART_SCRAMBLED_SLICE_DATA);
                    incomplete = incomplete || outcome == CFormWriter::FileOutcome::Incomplete;
                }
                break;
        }
        sent = sent && writer->Write("\r\n", 2);
        if (!sent)
        {
            return UPLOAD_ERR_SENDING;
        }
        if (i < partCount)
        {
            part = Next(part);
        }
    }
    if (!writer->Write("--" + boundary + "--\r\n"))
    {
        return UPLOAD_ERR_SENDING;
    }
    // A part that was cut short leaves the body below its declared length, so the receiver may
    // still be waiting for bytes; the function returns without asking for a reply.
    if (incomplete)
    {
        return UPLOAD_ERR_PROCESSING_FILE;
    }
    if (reply == nullptr || replyCapacity == 0)
    {
        return UPLOAD_OK;
    }
    std::size_t stored = 0;
    while (stored < replyCapacity)
    {
        uint64_t count = 0;
        const int code =
            HttpReadResponse(handle, reply + stored, replyCapacity - stored, &count, true, nullptr);
        // Added before the code is examined, so bytes delivered together with the end-of-body code
        // are kept.
        stored += static_cast<std::size_t>(count);
        if (code == HTTP_E_END_OF_BODY)
        {
            break;
        }
        if (code != HTTP_OK)
        {
            return MapHttpResult(code);
        }
    }
    // Reached at the end of the body or with a full buffer, so a longer reply is cut without an
    // error. No terminating zero is added, and after a read error the count stays 0 even if some
    // bytes were stored.
    if (received != nullptr)
    {
        *received = stored;
    }
    return UPLOAD_OK;
}

}  // namespace Products::Common::Brix::CrashReport
