#include "modules/platform/directory/testing/StandInPath.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Brix::Testing
{

namespace
{

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file)
    {
        throw std::runtime_error("CStandInPath: cannot write " + path);
    }
}

}  // namespace

CStandInPath::CStandInPath()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer.
    std::string folder = (std::filesystem::temp_directory_path() / "brix-tools-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
    {
        throw std::runtime_error("CStandInPath: no temporary folder");
    }
    m_folder = folder;
    // Copied before setenv, which may invalidate getenv's pointer. The flag tells an unset PATH
    // from an empty one when restoring.
    if (const char* path = ::getenv("PATH"))
    {
        m_hadPath = true;
        m_oldPath = path;
    }
    const std::string path = m_hadPath ? m_folder + ":" + m_oldPath : m_folder;
    ::setenv("PATH", path.c_str(), 1);
}

CStandInPath::~CStandInPath()
{
    if (m_hadPath)
    {
        ::setenv("PATH", m_oldPath.c_str(), 1);
    }
    else
    {
        ::unsetenv("PATH");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void CStandInPath::AddWbinfo(const std::string& table) const
{
    const std::filesystem::path target = std::filesystem::path(m_folder) / "wbinfo";
    std::filesystem::copy_file(BRIX_WBINFO_STANDIN, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    WriteFile(m_folder + "/wbinfo.table", table);
}

void CStandInPath::AddScript(const std::string& name, const std::string& script) const
{
    const std::string path = m_folder + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::string> CStandInPath::WbinfoCalls() const
{
    std::vector<std::string> calls;
    // If no call list exists, the loop ends at once and the result is empty.
    std::ifstream file(m_folder + "/wbinfo.calls");
    std::string line;
    while (std::getline(file, line))
    {
        calls.push_back(line);
    }
    return calls;
}

}  // namespace Brix::Testing
