/*
 * Gives a running test its own directory and clears it away afterwards.
 */
#include "kernel/testing/TempDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace Brix::Testing
{

CTempDirectory::CTempDirectory()
{
    // There is a current test only while one runs, so the object must be created inside a test or
    // its fixture, not as a global.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() / ("brix-kernel-" + std::string(info->test_suite_name()) +
                                                       "-" + info->name() + "-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier process with the same id. A second object in the same test
    // would get the same path and empty it.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

CTempDirectory::~CTempDirectory()
{
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDirectory::Dir(const std::string& name) const
{
    std::filesystem::create_directories(m_path / name);
    return (m_path / name).string() + "/";
}

std::string CTempDirectory::Write(const std::string& name, const std::string& text) const
{
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(m_path / name, std::ios::binary) << text;
    return (m_path / name).string();
}

}  // namespace Brix::Testing
