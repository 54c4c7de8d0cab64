#pragma once

#include <string>

namespace Brix::Testing
{

/// The language package file "LangData.dat" that the build writes.
std::string LanguagePackageFile();

/// Copies the build's language package into `programDataDirectory` (ending
/// with "/") followed by "Localization", where the translator reads it.
/// Throws std::filesystem::filesystem_error when it cannot be copied.
void InstallLanguagePackage(const std::string& programDataDirectory);

}  // namespace Brix::Testing
