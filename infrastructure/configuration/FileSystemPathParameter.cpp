/*
 * Holds a path in the base class's type-erased value, building it from text on the way in and
 * turning it back into text on the way out.
 */
#include "infrastructure/configuration/FileSystemPathParameter.h"

#include <exception>
#include <filesystem>

namespace Products::Common::Brix::Configuration
{

CFileSystemPathParameter::CFileSystemPathParameter(const std::string& name, const std::string& defaultValue,
                                                   const std::string& description)
    : CConfigParameter(name, std::any(std::filesystem::path(defaultValue)), description)
{
}

// With no check here, a validated SetValue has nothing to roll back and goes on to raise the set
// flag.
void CFileSystemPathParameter::ValidateValue() {}

void CFileSystemPathParameter::ValidateDefault() {}

void CFileSystemPathParameter::SetValueFromString(const std::string& text)
{
    try
    {
        SetValue(std::any(std::filesystem::path(text)), true);
    }
    catch (const std::exception&)
    {
        // The fallback also goes through the validated store, so the set flag is raised even
        // though the caller receives an error.
        SetValue(std::any(std::filesystem::path()), true);
        throw;
    }
}

std::string CFileSystemPathParameter::GetValueAsString() const
{
    return GetValue<std::filesystem::path>().string();
}

std::string CFileSystemPathParameter::GetDefaultAsString() const
{
    return GetDefault<std::filesystem::path>().string();
}

}  // namespace Products::Common::Brix::Configuration
