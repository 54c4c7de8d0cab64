#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/testing/TestInstallConfiguration.h"

using Brix::Common::Kernel::IResource;
using Brix::Common::Kernel::ResourceType;
using Brix::Kernel::CServerConfigurationResourceImpl;
using namespace Brix::Testing;

namespace
{

class CFakeResource : public IResource
{
public:
    explicit CFakeResource(ResourceType type) : m_type(type) {}
    ResourceType GetResourceType() const override { return m_type; }

private:
    ResourceType m_type;
};

class ServerConfigurationTest : public testing::Test
{
protected:
    std::unique_ptr<CServerConfigurationResourceImpl> Make()
    {
        m_dir.Dir("logs");
        return std::make_unique<CServerConfigurationResourceImpl>(
            std::make_shared<CTestInstallConfiguration>(m_dir.Path().string() + "/"));
    }

    CTempDirectory m_dir;
};

}  // namespace

TEST_F(ServerConfigurationTest, AnswersTheDefaultsUntilSettingsCanBeRead)
{
    auto settings = Make();
    EXPECT_EQ(settings->GetResourceType(), ResourceType::ServerConfiguration);
    EXPECT_EQ(static_cast<const IResource&>(*settings).GetResourceType(), ResourceType::ServerConfiguration);
    EXPECT_FALSE(settings->IsTraceAll());
    EXPECT_EQ(settings->GetTraceLogVerbosity(), 2);
    EXPECT_FALSE(settings->IsTelemetryEnabled());
}

TEST_F(ServerConfigurationTest, TraceAllSwitchInTheLogsDirectoryMeansTrace)
{
    // Anything at either path counts: a file or a directory.
    for (const bool directory : {false, true})
    {
        for (const char* name : {"traceAll", "traceAll.txt"})
        {
            SCOPED_TRACE(name);
            const auto path = m_dir.Path() / "logs" / name;
            std::filesystem::create_directories(m_dir.Path() / "logs");
            if (directory)
            {
                std::filesystem::create_directory(path);
            }
            else
            {
                m_dir.Write(std::string("logs/") + name, "");
            }
            auto settings = Make();
            EXPECT_TRUE(settings->IsTraceAll());
            EXPECT_EQ(settings->GetTraceLogVerbosity(), 0);
            std::filesystem::remove_all(path);
        }
    }
    // Only the exact names count.
    m_dir.Write("logs/traceall.txt", "");
    EXPECT_EQ(Make()->GetTraceLogVerbosity(), 2);
}

TEST_F(ServerConfigurationTest, DatabaseIsAttachedOnce)
{
    auto settings = Make();
    EXPECT_EQ(settings->GetDatabase(), nullptr);
    EXPECT_THROW(
        {
            try
            {
                settings->AttachDatabase(std::make_shared<CFakeResource>(ResourceType::Bus));
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "ServerConfigurationResource AttachDatabase failed!");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(settings->AttachDatabase(nullptr), std::runtime_error);
    EXPECT_EQ(settings->GetDatabase(), nullptr);

    auto first = std::make_shared<CFakeResource>(ResourceType::Database);
    settings->AttachDatabase(first);
    settings->AttachDatabase(std::make_shared<CFakeResource>(ResourceType::Database));
    EXPECT_EQ(settings->GetDatabase(), first);
    EXPECT_EQ(settings->GetTraceLogVerbosity(), 2);
}
