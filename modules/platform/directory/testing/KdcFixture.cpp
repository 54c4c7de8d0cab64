#include "modules/platform/directory/testing/KdcFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Testing
{

namespace
{

using Brix::Common::Library::RunTool;
using Brix::Common::Library::ToolRequest;
using Brix::Common::Library::ToolResult;

ToolResult RunScript(std::vector<std::string> arguments)
{
    ToolRequest request;
    request.path = "/bin/sh";
    arguments.insert(arguments.begin(), {"sh", BRIX_KDC_FIXTURE_SCRIPT});
    request.arguments = std::move(arguments);
    request.timeout = std::chrono::seconds(60);
    return RunTool(request);
}

}  // namespace

CKdcFixture::CKdcFixture(std::string realm, const std::map<std::string, std::string>& principals)
    : m_realm(std::move(realm))
{
    std::string parent = (std::filesystem::temp_directory_path() / "brix-kdc-XXXXXX").string();
    if (::mkdtemp(parent.data()) == nullptr)
    {
        throw std::runtime_error("CKdcFixture: no temporary folder");
    }
    m_folder = parent + "/kdc";
    std::vector<std::string> arguments{"start", m_folder, m_realm};
    for (const auto& [name, password] : principals)
    {
        arguments.push_back(name + "=" + password);
    }
    const auto result = RunScript(arguments);
    if (result.EndedBySignal() || result.ExitCode() != 0)
    {
        RunScript({"stop", m_folder});
        std::filesystem::remove_all(parent);
        throw std::runtime_error("CKdcFixture: the KDC did not start: " + result.output + result.error);
    }
    m_port = std::stoi(result.output);
}

CKdcFixture::~CKdcFixture()
{
    RunScript({"stop", m_folder});
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(m_folder).parent_path(), ignored);
}

}  // namespace Brix::Testing
