#pragma once
// Test helpers: a scratch directory removed afterwards, shell scripts that
// stand in for the directory tools, and PATH with that directory first.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/platform/directory/testing/EnvironmentOverride.h"

namespace Brix::Testing
{

class CScratchDirectory
{
public:
    CScratchDirectory()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/brix-dirtest-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

    /// An executable shell script `name` with `body` after the "#!" line.
    std::string WriteScript(const std::string& name, const std::string& body) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream stream(m_path + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }

private:
    std::string m_path;
};

/// PATH with `directory` in front of the current one.
inline std::string PathWithFirst(const std::string& directory)
{
    const char* path = std::getenv("PATH");
    return directory + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace Brix::Testing
