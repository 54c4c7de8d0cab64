/*
 * Turns one crash into a list of form parts and posts that list as a multipart form. The parts
 * hold bare addresses cast to integers, so the query keeps each value it formats in its own buffer
 * lists, which Build empties and refills. Build has to come first. Send posts either the whole
 * list or the list without its tail, which is why the file part has to be the last one added.
 * Between the two sends, SetSessionId swaps the session number in place.
 */
#include "infrastructure/crashreport/MaskarelQuery.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "infrastructure/platform/Charset.h"
#include "pki/crypto/Sha1.h"

namespace Products::Common::Brix::CrashReport
{

namespace
{

constexpr std::size_t kValueBufferSize = 256;
constexpr const char* kFailedTime = "0000-00-00 00:00:00";

// Gives a 19-character text: 86400 in UTC becomes "1970-01-02 00:00:00". Time 0 stands for the
// current time, so the epoch itself cannot be formatted.
std::string FormatTime(std::time_t time, bool utc)
{
    if (time == 0)
    {
        time = std::time(nullptr);
    }
    std::tm parts = {};
    char text[kValueBufferSize] = {};
    // The _r variants fill the caller's struct instead of a shared static one, and return null
    // when the year does not fit.
    const bool converted = utc ? gmtime_r(&time, &parts) != nullptr : localtime_r(&time, &parts) != nullptr;
    if (!converted || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts) == 0)
    {
        return kFailedTime;
    }
    return text;
}

}  // namespace

// Copies the text into a zero-filled heap buffer that the query owns. The returned address stays
// valid until the next Build or the query's end, even as more buffers are added. The size is at
// least 256 bytes and leaves room for the terminator: "6" gets 256 bytes, a text of 300 characters
// gets 301.
const char* MaskarelQuery::OwnText(const std::string& text)
{
    const std::size_t size = std::max(kValueBufferSize, text.size() + 1);
    std::shared_ptr<char[]> buffer(new char[size]());
    std::memcpy(buffer.get(), text.data(), text.size());
    m_textBuffers.push_back(buffer);
    return buffer.get();
}

// Stores both pointers without copying, so the name has to outlive the query (the callers pass
// literals) and the value has to come from OwnText.
void MaskarelQuery::AddText(const char* name, const char* value, bool scrambled)
{
    FormPart part;
    part.type = PART_TEXT;
    part.name = name;
    part.scramble = scrambled ? 1 : 0;
    part.slotA = reinterpret_cast<std::uintptr_t>(value);
    m_parts.push_back(part);
}

void MaskarelQuery::Build(MaskarelQuery& query, std::time_t crashTime,
                          const std::vector<CrashReportAttribute>& attributes, const std::string& filePath,
                          const std::string& digest)
{
    query.m_creationTime = std::time(nullptr);
    // The parts point into the buffers, so all are emptied together. Addresses taken from Parts()
    // before this call are dangling afterwards.
    query.m_parts.clear();
    query.m_textBuffers.clear();
    query.m_wideBuffers.clear();

    // A given digest is taken as raw bytes, not as hex text. Twenty bytes become "SHA1:" plus 40
    // digits, 45 characters in all.
    const std::string key = digest.empty() ? ComputeFileHashSHA1(filePath) : digest;
    std::string keyText = "SHA1:";
    // The unsigned type matters: a negative char would be widened to eight hex digits and cut off
    // by the three-byte buffer.
    for (const unsigned char byte : key)
    {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02X", byte);
        keyText += hex;
    }
    // A crash time of 0 is replaced here, so both hit dates then show the creation time.
    const std::time_t hitTime = crashTime == 0 ? query.m_creationTime : crashTime;
    const auto delta = static_cast<std::int32_t>(query.m_creationTime - crashTime);

    query.AddText("mkc_pversion", query.OwnText("6"), false);
    query.AddText("mkc_sversion", query.OwnText("64"), false);
    query.AddText("mkc_gmdatetime", query.OwnText(FormatTime(query.m_creationTime, true)), false);
    query.AddText("mkc_datetime", query.OwnText(FormatTime(query.m_creationTime, false)), false);
    query.AddText("datatype", query.OwnText("9"), true);
    query.AddText("key", query.OwnText(keyText), true);
    query.AddText("priority", query.OwnText("19"), true);
    query.AddText("hitcount", query.OwnText("1"), true);
    query.AddText("firsthitdate", query.OwnText(FormatTime(hitTime, true)), true);
    query.AddText("lasthitdate", query.OwnText(FormatTime(hitTime, true)), true);
    query.AddText("firsthitdatedelta", query.OwnText(std::to_string(delta)), true);
    query.AddAttributes(attributes);
    // Holds "0" until SetSessionId replaces it; the part has to exist by then, because FindPart
    // throws otherwise.
    query.AddText("sessionid", query.OwnText("0"), true);

    const std::u16string wide = Utf8ToUtf16String(filePath.c_str());
    // One extra zeroed element terminates the path. The copy below counts bytes, two for each
    // UTF-16 unit.
    std::shared_ptr<char16_t[]> path(new char16_t[wide.size() + 1]());
    std::memcpy(path.get(), wide.data(), wide.size() * sizeof(char16_t));
    query.m_wideBuffers.push_back(path);
    FormPart file;
    file.type = PART_FILE;
    file.name = "file";
    file.scramble = 1;
    file.slotA = reinterpret_cast<std::uintptr_t>(path.get());
    file.slotB = reinterpret_cast<std::uintptr_t>("file");
    query.m_parts.push_back(file);
}

// Puts all attributes into one part, a line for each. Identifier 0xC4015 with value "x" gives
// ATTR_000C4015="x" and a line break; an empty list still adds the part, with empty text.
void MaskarelQuery::AddAttributes(const std::vector<CrashReportAttribute>& attributes)
{
    std::string text;
    for (const auto& [identifier, value] : attributes)
    {
        // The longest name takes 22 characters (prefix, 16 hex digits, equals sign), so it fits
        // with its terminator.
        char name[32];
        std::snprintf(name, sizeof(name), "ATTR_%08" PRIX64 "=", identifier);
        text += name;
        text += '"' + value + "\"\r\n";
    }
    AddText("attributes", OwnText(text), true);
}

// The reference points into the vector, so adding a part can invalidate it.
FormPart& MaskarelQuery::FindPart(const char* name)
{
    for (auto& part : m_parts)
    {
        if (std::strcmp(part.name, name) == 0)
        {
            return part;
        }
    }
    throw std::runtime_error(std::string("MaskarelQuery: Multi-part '") + name + "' was not found");
}

// The former text stays in its buffer until the next Build; the part's place and scramble flag do
// not change.
void MaskarelQuery::SetSessionId(std::uint32_t sessionId)
{
    FormPart& part = FindPart("sessionid");
    part.slotA = reinterpret_cast<std::uintptr_t>(OwnText(std::to_string(sessionId)));
    part.type = PART_TEXT;
}

int MaskarelQuery::Send(MaskarelQuery& query, bool ask, char* reply, std::size_t capacity,
                        std::size_t* received, const CrashUploadSettings& settings)
{
    auto count = static_cast<std::int32_t>(query.m_parts.size());
    if (ask)
    {
        if (count < 2)
        {
            throw std::runtime_error("MaskarelQuery: Insufficient data in query");
        }
        if (std::strcmp(query.m_parts.back().name, "file") != 0)
        {
            throw std::runtime_error("MaskarelQuery: File multi part segment not found");
        }
        // Lowering the count is all that hides the file from the ask query, hence the check that
        // it is the last part.
        --count;
    }
    const auto optional = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    const CrashReportServiceSettings& service = settings.service;
    // Empty proxy texts are passed as null. The password depends on the user name: without a user
    // it is null even when set, and with a user an empty password goes out as "".
    return PostMultipartForm(service.host.c_str(), settings.useHttps ? service.httpsPort : service.httpPort,
                             "/query/mksquery.php", query.m_parts.data(), count, reply, capacity, received,
                             optional(settings.proxyHost), settings.proxyPort, optional(settings.proxyUser),
                             settings.proxyUser.empty() ? nullptr : settings.proxyPassword.c_str(),
                             settings.useHttps, service.scrambleKey);
}

std::string ComputeFileHashSHA1(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        throw std::runtime_error("ComputeFileHashSHA1: Failed to open file");
    }
    ::Brix::Pki::CSha1Context context;
    context.Init();
    char buffer[65536];
    // The last short read fails but still delivers bytes, so the count is checked too. A file of
    // 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0)
    {
        context.Update(buffer, static_cast<std::size_t>(file.gcount()));
    }
    context.Final();
    // The explicit length keeps zero bytes inside the digest.
    return std::string(reinterpret_cast<const char*>(context.GetDigest()), 20);
}

}  // namespace Products::Common::Brix::CrashReport
