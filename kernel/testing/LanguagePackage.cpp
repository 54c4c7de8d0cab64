/*
 * Copies a language data file, whose path is fixed at compile time, into a program data directory.
 */
#include "kernel/testing/LanguagePackage.h"

#include <filesystem>

namespace Brix::Testing
{

std::string LanguagePackageFile()
{
    return BRIX_LANGDATA_FILE;
}

void InstallLanguagePackage(const std::string& programDataDirectory)
{
    // Plain concatenation: "data/" gives "data/Localization", but "data" would give
    // "dataLocalization".
    const std::filesystem::path directory = programDataDirectory + "Localization";
    std::filesystem::create_directories(directory);
    std::filesystem::copy_file(LanguagePackageFile(), directory / "LangData.dat",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace Brix::Testing
