/*
 * Serves modules' requests for text and shared libraries: UTF-16 and multi-byte conversion, ASCII
 * case and comparison, code page lookup, and loading libraries and finding their symbols. Handlers
 * unpack the argument words, call the platform function and split its answer into a returned
 * status and a result stored through an out pointer. The two groups of conversions report
 * differently: 600 and 601 answer success and leave the count to speak, whereas 610 and 611 turn a
 * count of 0 into an error status.
 */
#include "infrastructure/platform/Charset.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/SharedLibrary.h"
#include "infrastructure/platform/Strings.h"
#include "kernel/modhost/services/HostServiceTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using namespace HostStatus;

constexpr std::uint32_t kCodePageNotSupported = 7028;
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFFu;

std::uint32_t MultiByteToUtf16(const HostServiceArguments& a)
{
    // The second word keeps its sign, so a negative value reaches the platform call as such. The
    // status does not depend on the count; a module that wants to judge the conversion must pass
    // the sixth argument.
    const auto count = PlatformMultiByteToUtf16(As<const char*>(a[0]), Int64(a[1]), As<char16_t*>(a[2]), a[3],
                                                static_cast<std::uint32_t>(a[4]));
    StoreIfGiven(a[5], static_cast<std::uint64_t>(count));
    return kSuccess;
}

std::uint32_t Utf16ToMultiByte(const HostServiceArguments& a)
{
    const auto count = PlatformUtf16ToMultiByte(As<const char16_t*>(a[0]), Int64(a[1]), As<char*>(a[2]), a[3],
                                                static_cast<std::uint32_t>(a[4]));
    StoreIfGiven(a[5], static_cast<std::uint64_t>(count));
    return kSuccess;
}

/// ASCII case of one character (602 and 604 lower, 603 and 605 upper);
/// without an out pointer the answer is 0xFFFFFFFF.
template <bool Lower>
std::uint32_t AsciiCase(const HostServiceArguments& a)
{
    // Only the low 32 bits of the word are taken as the character.
    auto c = static_cast<std::uint32_t>(a[0]);
    if (Lower && c >= 'A' && c <= 'Z')
    {
        // 'A' is 65 and the distance is 32, which gives 97, 'a'. Characters outside the ASCII
        // letters, such as 0xC4, pass through unchanged.
        c += 'a' - 'A';
    }
    else if (!Lower && c >= 'a' && c <= 'z')
    {
        c -= 'a' - 'A';
    }
    if (a[1] == 0)
    {
        return kNoCharacter;
    }
    *As<std::uint32_t*>(a[1]) = c;
    return kSuccess;
}

std::uint32_t CompareNarrow(const HostServiceArguments& a)
{
    // The order goes out as a signed 32-bit value; equal and unequal strings both answer kSuccess.
    StoreIfGiven(a[4], static_cast<std::int32_t>(
                           StrNCaseCmpAscii(As<const char*>(a[0]), As<const char*>(a[1]), a[2])));
    return kSuccess;
}

std::uint32_t CompareUtf16(const HostServiceArguments& a)
{
    StoreIfGiven(a[3], static_cast<std::int32_t>(
                           Utf16NCaseCmpAscii(As<const char16_t*>(a[0]), As<const char16_t*>(a[1]), a[2])));
    return kSuccess;
}

// Writes through out without a test, so callers must have refused a null pointer first. When no
// row was found, the module's variable keeps its old value.
std::uint32_t StoreRow(std::uint32_t row, NativeWord out)
{
    if (row == CODE_PAGE_NOT_FOUND)
    {
        return kCodePageNotSupported;
    }
    *As<std::uint32_t*>(out) = row;
    return kSuccess;
}

std::uint32_t CodePageByNumber(const HostServiceArguments& a)
{
    if (a[1] == 0)
    {
        return kInvalidArgument;
    }
    return StoreRow(CodePageIndexByNumber(static_cast<std::uint32_t>(a[0])), a[1]);
}

std::uint32_t CodePageByName(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    return StoreRow(CodePageIndexByName(As<const char*>(a[0])), a[1]);
}

// Stores the count even when it is 0, then takes the status from the platform's last error. It has
// to run directly after the conversion, before another platform call could replace that error.
std::uint32_t ConversionResult(std::size_t count, NativeWord out)
{
    StoreIfGiven(out, static_cast<std::uint64_t>(count));
    return count != 0 ? kSuccess : static_cast<std::uint32_t>(CodePageErrorToResult(PlatformGetLastError()));
}

std::uint32_t CodePageToUtf16Service(const HostServiceArguments& a)
{
    return ConversionResult(
        CodePageToUtf16(static_cast<std::uint32_t>(a[0]), As<const char*>(a[1]), As<char16_t*>(a[2]), a[3]),
        a[4]);
}

std::uint32_t Utf16ToCodePageService(const HostServiceArguments& a)
{
    return ConversionResult(Utf16ToCodePage(static_cast<std::uint32_t>(a[0]), As<const char16_t*>(a[1]),
                                            As<char*>(a[2]), a[3], a[4] != 0 ? 1 : 0),
                            a[6]);
}

// A failed load still answers kSuccess and shows as a null handle. The converted name lives until
// the end of the full expression, so its c_str() pointer is valid during the load.
std::uint32_t LoadLibrary(const HostServiceArguments& a)
{
    if (a[0] == 0 || a[1] == 0)
    {
        return kInvalidArgument;
    }
    *As<PlatformLibrary**>(a[1]) = PlatformLibraryLoad(LocaleName(a[0]).c_str(), 0);
    return kSuccess;
}

std::uint32_t UnloadLibrary(const HostServiceArguments& a)
{
    // A null handle is accepted, so a module may pass on the handle of a failed load and still get
    // kSuccess.
    if (a[0] != 0)
    {
        PlatformLibraryUnload(As<PlatformLibrary*>(a[0]));
    }
    return kSuccess;
}

std::uint32_t FindSymbol(const HostServiceArguments& a)
{
    // Only the out pointer is required. A null library or name is not an error but gives a null
    // symbol with kSuccess, the same answer a module gets when the lookup itself returns null.
    if (a[2] == 0)
    {
        return kInvalidArgument;
    }
    *As<void**>(a[2]) = a[0] == 0 || a[1] == 0
                            ? nullptr
                            : PlatformLibrarySymbol(As<PlatformLibrary*>(a[0]), As<const char*>(a[1]));
    return kSuccess;
}

// 602 and 604 share one handler although they declare 3 and 2 arguments, as do 603 and 605; the
// handler reads just the first two words.
constexpr HostServiceEntry kServices[] = {
    {600, 6, &MultiByteToUtf16}, {601, 6, &Utf16ToMultiByte},       {602, 3, &AsciiCase<true>},
    {603, 3, &AsciiCase<false>}, {604, 2, &AsciiCase<true>},        {605, 2, &AsciiCase<false>},
    {606, 5, &CompareNarrow},    {607, 4, &CompareUtf16},           {608, 2, &CodePageByNumber},
    {609, 2, &CodePageByName},   {610, 5, &CodePageToUtf16Service}, {611, 7, &Utf16ToCodePageService},
    {700, 2, &LoadLibrary},      {701, 1, &UnloadLibrary},          {702, 3, &FindSymbol},
};

}  // namespace

std::span<const HostServiceEntry> TextServices()
{
    return kServices;
}

}  // namespace Brix::Kernel::ModuleHost
