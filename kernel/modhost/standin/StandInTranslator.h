#pragma once

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost::StandIn
{

/// Languages the in-process translator carries texts in.
inline constexpr std::uint16_t kLanguageEnglish = 0x409;
inline constexpr std::uint16_t kLanguageGerman = 0x407;

/// The entry function of the in-process translator: module information,
/// localized texts, its resource identifiers, languages and parameters.
std::uint32_t TranslatorEntry(std::uint32_t command, NativeWord, NativeWord, NativeWord, NativeWord,
                              NativeWord, NativeWord, NativeWord);

}  // namespace Brix::Kernel::ModuleHost::StandIn
