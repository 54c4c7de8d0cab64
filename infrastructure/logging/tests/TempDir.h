/*
 * Gives a test an empty folder below the system's temporary directory, with helpers that read and
 * write whole files in it.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

// A fresh folder per test, removed at the end.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir =
            std::filesystem::temp_directory_path() /
            (std::string("brix-logging-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that stopped before TearDown may have left behind.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    static std::string ReadFile(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string; binary mode keeps line ends as
        // they are.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& content)
    {
        // The temporary stream closes at the end of the statement, so the content can be read back
        // at once.
        std::ofstream(path, std::ios::binary) << content;
    }

    std::filesystem::path m_dir;
};
