/*
 * Runs a script that fills a fresh temporary directory, reads files from it by name and deletes
 * the directory on destruction; a failure on the way throws, so an existing object means the
 * script succeeded.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Brix::Testing
{

/// The files a shell script makes into a fresh temporary directory, removed
/// with the object; for fixtures that a whole test suite shares.
class CScriptedFiles
{
public:
    explicit CScriptedFiles(const std::string& script)
    {
        // mkdtemp writes the chosen name over the X characters, hence a writable array.
        char pattern[] = "/tmp/brix-pki-tls-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_path = pattern;
        const std::string command = "sh '" + script + "' '" + m_path.string() + "'";
        if (std::system(command.c_str()) != 0)
        {
            throw std::runtime_error("the script failed: " + command);
        }
    }
    ~CScriptedFiles()
    {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing from the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    // Two copies would both delete the same directory.
    CScriptedFiles(const CScriptedFiles&) = delete;
    CScriptedFiles& operator=(const CScriptedFiles&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Read(const std::string& name) const
    {
        // A missing file reads as an empty string.
        std::ifstream in(m_path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_path;
};

}  // namespace Brix::Testing
