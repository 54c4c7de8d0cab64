/*
 * Gives a test its own directory under the system's temporary path, with helpers that create
 * subdirectories and files in it.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Brix::Kernel::Tests
{

/// A fresh directory per test, removed when the test ends.
class CTempDirectory
{
public:
    CTempDirectory()
    {
        // Needs a running test, since the name is built from it. The process id keeps parallel
        // runs apart, but two objects in one test get the same path, and the second empties the
        // first.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() /
                 ("brix-kernel-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CTempDirectory() { std::filesystem::remove_all(m_path); }

    const std::filesystem::path& Path() const { return m_path; }
    std::string Dir(const std::string& name) const
    {
        std::filesystem::create_directories(m_path / name);
        return (m_path / name).string() + "/";
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps line ends exactly as given.
        std::ofstream(m_path / name, std::ios::binary) << text;
        return (m_path / name).string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace Brix::Kernel::Tests
