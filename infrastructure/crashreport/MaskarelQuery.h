#pragma once
// The record of one crash report (its form parts and the storage of every
// value they point to) and the exchange that reports it: an ask query
// without the file, then, when the service asks for it, the full query.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/crashreport/CrashReportSettings.h"
#include "infrastructure/crashreport/FormUpload.h"

namespace Products::Common::Brix::CrashReport
{

/// One attribute of a report: an identifier and its value text.
using CrashReportAttribute = std::pair<std::uint64_t, std::string>;

/// How the exchange reaches the service.
struct CrashUploadSettings
{
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    bool useHttps = true;
    CrashReportServiceSettings service;
};

class MaskarelQuery
{
public:
    MaskarelQuery() = default;
    MaskarelQuery(const MaskarelQuery&) = delete;
    MaskarelQuery& operator=(const MaskarelQuery&) = delete;

    /// Fills the record with its fourteen parts; a crash time of 0 means
    /// now; an empty digest makes the key from the file's SHA-1.
    static void Build(MaskarelQuery& query, std::time_t crashTime,
                      const std::vector<CrashReportAttribute>& attributes, const std::string& filePath,
                      const std::string& digest);
    /// The first part with exactly this name; throws when there is none.
    FormPart& FindPart(const char* name);
    /// Gives the part "sessionid" the number in decimal.
    void SetSessionId(std::uint32_t sessionId);
    /// Adds the part "attributes".
    void AddAttributes(const std::vector<CrashReportAttribute>& attributes);
    /// Posts the record (an ask query leaves out the last part, "file");
    /// returns the upload's return code. Throws when an ask query lacks its
    /// parts.
    static int Send(MaskarelQuery& query, bool ask, char* reply, std::size_t capacity, std::size_t* received,
                    const CrashUploadSettings& settings);

    const std::vector<FormPart>& Parts() const { return m_parts; }
    std::time_t CreationTime() const { return m_creationTime; }

private:
    const char* OwnText(const std::string& text);
    void AddText(const char* name, const char* value, bool scrambled);

    std::time_t m_creationTime = 0;
    std::vector<FormPart> m_parts;
    std::list<std::shared_ptr<char[]>> m_textBuffers;
    std::list<std::shared_ptr<char16_t[]>> m_wideBuffers;
};

/// The SHA-1 digest of the file's bytes (20 bytes); throws
/// "ComputeFileHashSHA1: Failed to open file".
std::string ComputeFileHashSHA1(const std::string& path);

/// Reports one dump: returns when the service has it, else throws a runtime
/// error naming the step and the code.
void RunQueryExchange(MaskarelQuery& query, const CrashUploadSettings& settings);

/// 0, or 10 when the reply holds no valid "mks_reply=" (at most 6). The
/// optional outputs stay unchanged when their field is missing.
int ParseQueryReply(char* reply, std::size_t capacity, std::size_t received, std::uint32_t* replyCode,
                    std::uint32_t* exitCode, std::uint32_t* waitMinutes, std::uint32_t* sessionId);

/// "ERROR_FATAL", "ERROR_QUERY", "SENDNOW", "SENDLATER", "FILEACCEPTED",
/// "ALREADYHAVE", or "Unknown response code: <n>".
std::string ResponseCodeName(std::uint32_t code);

/// One gzip member of the input in `output`: 0, -4 when the capacity is
/// under 20 bytes, or zlib's error code. `outputSize` is the capacity in and
/// the length written out.
int GzipBuffer(unsigned char* output, std::size_t* outputSize, const unsigned char* input,
               std::size_t inputLength);

}  // namespace Products::Common::Brix::CrashReport
