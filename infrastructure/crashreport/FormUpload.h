#pragma once
// The crash report upload: one HTTP POST of a "multipart/form-data" body
// whose length is computed before anything is sent, so files are streamed
// in pieces and never held whole. A last text field "mkc_valid" tells the
// receiver whether every file part arrived whole.

#include <cstddef>
#include <cstdint>
#include <string>

#include "infrastructure/crashreport/CrashReportSettings.h"

namespace Products::Common::Brix::CrashReport
{

enum FormPartType : std::uint32_t
{
    PART_TEXT = 0,
    PART_FILE_DATA = 1,
    PART_SCRAMBLED_FILE = 2,
    PART_DATA = 3,
    PART_SCRAMBLED_FILE_SLICE = 5,
    PART_SCRAMBLED_SLICE_DATA = 6,
    PART_FILE = 7,
    PART_FILE_SLICE = 8
};

/// One part of a form. Records lie one after another, each `recordSize`
/// bytes from the previous one. File paths are zero-terminated UTF-16 texts;
/// the slots' meanings depend on the type:
/// - PART_TEXT: A value text, B its length (set by the length pass).
/// - PART_FILE_DATA: A data, B length, C file name. PART_DATA: A data, B length.
/// - PART_FILE, PART_SCRAMBLED_FILE: A path, B file name, C size (set).
/// - ranges (5, 6, 8): A offset, B length, C path, D file name (not for 6).
struct FormPart
{
    std::uint64_t recordSize = sizeof(FormPart);
    std::uint32_t type = PART_TEXT;
    const char* name = nullptr;
    std::int32_t scramble = 0;
    std::uint64_t slotA = 0;
    std::uint64_t slotB = 0;
    std::uint64_t slotC = 0;
    std::uint64_t slotD = 0;
};
static_assert(sizeof(FormPart) == 64);

/// Upload return codes.
enum UploadReturnCode : int
{
    UPLOAD_OK = 0,
    UPLOAD_ERR_BAD_PARAMS = 6,
    UPLOAD_ERR_PROCESSING_FILE = 8,
    UPLOAD_ERR_SENDING = 9,
    UPLOAD_ERR_BAD_SERVER_REPLY = 10,
    UPLOAD_ERR_INTERNAL = 11
};

/// The name of an upload return code ("OK", "ERR_BAD_PARAMS", ...), or
/// "Unknown return code: <n>".
std::string ReturnCodeName(int code);

/// The HTTP client's result code as an upload return code.
int MapHttpResult(int code);

/// Posts the parts and then "mkc_valid" to host:port at `path` (or the path
/// of a full "http://" / "https://" URL) and reads at most `replyCapacity`
/// bytes of the reply body into `reply`. HTTPS verifies the server's
/// certificate and host name. Writes the measured lengths into the caller's
/// records. Returns an upload return code: 6 for bad arguments (nothing is
/// connected), 8 when a file part could not be sent whole (the reply is not
/// read), otherwise the mapped client code.
int PostMultipartForm(const char* host, std::int32_t port, const char* path, FormPart* parts,
                      std::int32_t partCount, char* reply, std::size_t replyCapacity, std::size_t* received,
                      const char* proxyHost, std::int32_t proxyPort, const char* proxyUser,
                      const char* proxyPassword, bool useTls,
                      const CrashScrambleKey& key = DefaultCrashScrambleKey());

/// Scrambles `count` bytes in place, numbered from `position` within the
/// part's content. The text variant leaves a byte equal to its key byte
/// unchanged, so a text without zero bytes stays without them.
void ScrambleText(const CrashScrambleKey& key, unsigned char* data, std::size_t count,
                  std::uint64_t position);
void ScrambleData(const CrashScrambleKey& key, unsigned char* data, std::size_t count,
                  std::uint64_t position);
/// The inverse of the data variant's substitution, for files kept scrambled.
void UnscrambleStored(const CrashScrambleKey& key, unsigned char* data, std::size_t count);

}  // namespace Products::Common::Brix::CrashReport
