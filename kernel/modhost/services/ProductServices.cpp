/*
 * Gives a module the host's product data and certificate details. ProductInformation packs the
 * product texts, the product code and the kernel release into tagged values and copies them out.
 * CertificateInformation parses a JSON request, asks the installed provider and appends a JSON
 * answer to the module's buffer. The setters at the end fill the state these two read: one
 * process-wide object with a mutex for each field. Until they are called, the product code is
 * empty and the default provider answers.
 */
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "infrastructure/platform/Charset.h"
#include "kernel/modhost/ProductInformation.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

// Counts the terminator, so a text may have up to 1,023 units.
constexpr std::size_t kProductTextUnits = 1024;
constexpr int kLevelDebug = 1;
constexpr int kLevelError = 4;

// In place until another provider is set; a well-formed request then gets a text with result 1 and
// no other field.
std::uint32_t DefaultProvider(const std::string&, const std::string&, std::uint32_t, CertificateInfoData&)
{
    return 1;
}

struct ProductState
{
    std::mutex textsMutex;
    HostProductTexts texts;
    std::mutex productCodeMutex;
    std::string productCode;
    std::mutex providerMutex;
    CertificateInfoProvider provider = DefaultProvider;
};

ProductState& State()
{
    // Built on the first call, which C++ makes thread-safe, so the setters work even during static
    // initialisation.
    static ProductState state;
    return state;
}

/// Entries of a tagged-value buffer: tag, byte length, bytes.
class TaggedValues
{
public:
    // Entries follow one another without padding, so a reader steps 8 + length bytes from one to
    // the next: a number takes 8 + 4 = 12.
    void Add(std::uint32_t tag, const void* data, std::uint32_t length)
    {
        Word(tag);
        Word(length);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    }
    void AddNumber(std::uint32_t tag, std::uint32_t value) { Add(tag, &value, sizeof(value)); }
    void AddWide(std::uint32_t tag, const std::string& text)
    {
        const auto units = Utf8ToUtf16String(text.c_str());
        if (units.size() + 1 > kProductTextUnits)
        {
            throw std::runtime_error("CopyStringToWchar: Source string is longer than destination array");
        }
        // The length is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
        Add(tag, units.c_str(), static_cast<std::uint32_t>((units.size() + 1) * sizeof(char16_t)));
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    void Word(std::uint32_t value)
    {
        std::uint8_t bytes[4];
        // Copies the number in the host's byte order.
        std::memcpy(bytes, &value, sizeof(value));
        m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
    }
    std::vector<std::uint8_t> m_bytes;
};

std::uint32_t ProductInformation(const HostServiceArguments& a)
{
    if (a[1] == 0)
    {
        return kInvalidArgument;
    }
    // Copied under the lock, so the conversions below run without it and the texts all come from
    // the same SetHostProductTexts call.
    HostProductTexts texts;
    {
        std::lock_guard lock(State().textsMutex);
        texts = State().texts;
    }
    TaggedValues values;
    values.AddNumber(0x52EED, 3);
    values.AddWide(0xE2F06, texts.updatableModulesDirectory);
    values.AddWide(0xE2EF8, texts.productType);
    values.AddWide(0xE2EEC, texts.productName);
    values.AddWide(0xE2EE2, texts.productVersion);
    values.AddWide(0xE2EF5, texts.productInstanceId);
    const auto productCode = GetGlobalProductCodeText();
    // Unlike the texts above, this one goes out as single bytes; the + 1 takes in its terminator.
    values.Add(0xD2F0E, productCode.c_str(), static_cast<std::uint32_t>(productCode.size() + 1));
    values.AddNumber(0x52EF7, 2048);
    values.AddNumber(0x52EE1, 4);
    struct utsname system
    {
    };
    unsigned first = 0;
    unsigned second = 0;
    unsigned third = 0;
    // sscanf stops after the third number, so a suffix does no harm: "5.15.3-generic" yields 5, 15
    // and 3. With fewer than three numbers both entries are left out, so a reader can't count on
    // them.
    if (::uname(&system) == 0 && std::sscanf(system.release, "%u.%u.%u", &first, &second, &third) == 3)
    {
        // The first number takes bits 0 to 7, the second bits 8 to 15 and the third the bits
        // above: 5.15.3 gives 3 * 65536 + 15 * 256 + 5 = 200453. The masks keep a large first or
        // second number out of its neighbour's bits.
        values.AddNumber(0x52EE3, third * 65536u + ((second * 256u) & 0xFFFFu) + (first & 0xFFu));
        values.AddWide(0xE2F01, system.release);
    }
    auto* length = As<std::uint64_t*>(a[1]);
    const auto needed = values.Bytes().size();
    // The length is both input and output, so the given size must be read before the needed one
    // replaces it. A caller can pass 0, get 7009 and come back with a buffer of the right size.
    const auto given = *length;
    *length = needed;
    if (given < needed)
    {
        return kBufferTooSmall;
    }
    // With a null buffer and a large enough length, the call succeeds and reports only the size.
    if (a[0] != 0)
    {
        std::memcpy(As<void*>(a[0]), values.Bytes().data(), needed);
    }
    return kSuccess;
}

/// The module's growing output text: data, used length, capacity and its
/// allocator table, whose first entry reallocates the data.
struct ModuleReallocTable
{
    void* (*reallocate)(void* data, std::size_t size);
};
// The module passes this record in by address, so the order and widths of the fields are shared
// with it and must stay.
struct ModuleOutputBuffer
{
    char* data;
    std::uint64_t length;
    std::uint64_t capacity;
    const ModuleReallocTable* allocator;
};

// Grows by half or to the exact need, whichever is larger: with capacity 100 and length 90, adding
// 30 bytes gives max(150, 120) = 150, adding 200 gives 290. The record changes only once the
// reallocation has succeeded. No terminator is written; the length tells where the text ends.
std::uint32_t Append(ModuleOutputBuffer& output, const std::string& text)
{
    const auto needed = output.length + text.size();
    if (needed > output.capacity)
    {
        const auto grown = std::max<std::uint64_t>(output.capacity + output.capacity / 2, needed);
        if (output.allocator == nullptr || output.allocator->reallocate == nullptr)
        {
            return kOutOfMemory;
        }
        auto* data = static_cast<char*>(output.allocator->reallocate(output.data, grown));
        if (data == nullptr)
        {
            return kOutOfMemory;
        }
        output.data = data;
        output.capacity = grown;
    }
    std::memcpy(output.data + output.length, text.data(), text.size());
    output.length = needed;
    return kSuccess;
}

// Failures become text too: bad JSON, a missing key or a wrong type throws and ends in the catch
// as result 2, while a provider's nonzero result is returned alone.
std::string CertificateInformationText(const char* input)
{
    try
    {
        const auto request = nlohmann::json::parse(input);
        const auto blob = request.at("strBlob").get<std::string>();
        const auto password = request.at("strPassword").get<std::string>();
        const auto type = request.at("eCertificateType").get<std::uint32_t>();
        CertificateInfoData data;
        std::uint32_t result = 0;
        {
            // The provider runs under this lock, so calls are served one at a time, and a provider
            // must not call SetCertificateInfoProvider, which takes the same mutex.
            std::lock_guard lock(State().providerMutex);
            if (!State().provider)
            {
                throw std::runtime_error("call to empty boost::function");
            }
            result = State().provider(blob, password, type, data);
        }
        HostServicesLog("AppGetCertificateInfo result: " + std::to_string(result), kLevelDebug);
        if (result != 0)
        {
            return "{\"result\":" + std::to_string(result) + "}";
        }
        // ordered_json keeps the fields in the order written here; plain json would sort them by
        // key.
        nlohmann::ordered_json answer{{"strName", data.name},
                                      {"strSubject", data.subject},
                                      {"strIssuer", data.issuer},
                                      {"nValidFrom", data.validFrom},
                                      {"nValidTo", data.validTo},
                                      {"result", 0},
                                      {"eCertificateType", data.certificateType},
                                      {"pemBlob", data.pem}};
        // dump throws on strings that aren't valid UTF-8, which also ends as result 2.
        return answer.dump();
    }
    catch (const std::exception& e)
    {
        HostServicesLog(std::string("AppGetCertificateInfo: unexpected error: ") + e.what(), kLevelError);
        return "{\"result\":2}";
    }
}

std::uint32_t CertificateInformation(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    // The answer's result travels in the text; the service fails only when
    // the text cannot be handed over.
    return Append(*As<ModuleOutputBuffer*>(a[1]), CertificateInformationText(As<const char*>(a[0])));
}

constexpr HostServiceEntry kServices[] = {
    {2006, 2, &ProductInformation},
    {2047, 2, &CertificateInformation},
};

}  // namespace

std::span<const HostServiceEntry> ProductServices()
{
    return kServices;
}

void SetHostProductTexts(HostProductTexts texts)
{
    std::lock_guard lock(State().textsMutex);
    State().texts = std::move(texts);
}

void SetGlobalProductCodeText(std::string text)
{
    std::lock_guard lock(State().productCodeMutex);
    State().productCode = std::move(text);
}

// Returns a copy, because a reference would be used after the lock is gone.
std::string GetGlobalProductCodeText()
{
    std::lock_guard lock(State().productCodeMutex);
    return State().productCode;
}

void SetCertificateInfoProvider(CertificateInfoProvider provider)
{
    // The previous provider goes outside the lock.
    std::unique_lock lock(State().providerMutex);
    // The swap leaves the old provider in the parameter, which is destroyed on return. Since a
    // running call holds the lock, the old provider is no longer in use by then.
    std::swap(State().provider, provider);
    lock.unlock();
}

void RestoreDefaultCertificateInfoProvider()
{
    SetCertificateInfoProvider(DefaultProvider);
}

}  // namespace Brix::Kernel::ModuleHost
