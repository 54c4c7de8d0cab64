#pragma once

#include <optional>
#include <string>

namespace Products::Common::TLS::GenericModuleImpl
{

/// UTF-8 to UTF-16; a null text stays absent.
std::optional<std::u16string> Utf8ToUtf16(const char* text);
/// A wide text as UTF-8 and then UTF-16; a null text stays absent.
std::optional<std::u16string> WideToUtf16(const wchar_t* text);

}  // namespace Products::Common::TLS::GenericModuleImpl
