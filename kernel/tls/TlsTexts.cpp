/*
 * Converts C strings to UTF-16 and keeps a missing text distinct from an empty one: null gives no
 * value, while "" still goes through the conversion.
 */
#include "kernel/tls/TlsTexts.h"

#include "infrastructure/platform/Charset.h"

namespace Products::Common::TLS::GenericModuleImpl
{

std::optional<std::u16string> Utf8ToUtf16(const char* text)
{
    if (text == nullptr)
    {
        return std::nullopt;
    }
    return Utf8ToUtf16String(text);
}

std::optional<std::u16string> WideToUtf16(const wchar_t* text)
{
    if (text == nullptr)
    {
        return std::nullopt;
    }
    const auto utf8 = WideToUtf8String(text);
    return Utf8ToUtf16String(utf8.c_str());
}

}  // namespace Products::Common::TLS::GenericModuleImpl
