#pragma once

#include <filesystem>
#include <string>

namespace Brix::Testing
{

/// A fresh directory per test, named after the running test and removed
/// when the object goes.
class CTempDirectory
{
public:
    CTempDirectory();
    ~CTempDirectory();
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    /// Creates the sub-directory `name`; its path with a final "/".
    std::string Dir(const std::string& name) const;
    /// Writes `text` to the file `name`; its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

}  // namespace Brix::Testing
