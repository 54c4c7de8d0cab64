/*
 * Runs a test KDC by calling a shell script with "start" and "stop". The constructor creates a
 * unique temporary folder, hands the script a "kdc" folder below it and reads the port from the
 * last line of output; the destructor stops the KDC first and then removes the whole folder.
 */
#include "modules/platform/directory/testing/KdcFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Testing
{

namespace
{

namespace Tools = Brix::Common::Library::Tools;

Tools::ToolResult RunScript(std::vector<std::string> arguments)
{
    Tools::ToolRun run;
    run.path = "/bin/sh";
    // The leading "sh" is the program's own name, argv[0]; the script path follows, then the
    // caller's arguments.
    arguments.insert(arguments.begin(), {"sh", BRIX_KDC_FIXTURE_SCRIPT});
    run.arguments = std::move(arguments);
    run.environment = Tools::EnvironmentWith("KRB5CCNAME", std::nullopt);
    run.timeout = std::chrono::seconds(60);
    return Tools::RunTool(run);
}

std::string Text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
    {
        text += line + "\n";
    }
    return text;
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
    if (result.signalled || result.exitCode != 0 || result.output.empty())
    {
        // A constructor that throws gets no destructor call, so a half-started KDC and the folder
        // are cleared away here.
        RunScript({"stop", m_folder});
        std::filesystem::remove_all(parent);
        throw std::runtime_error("CKdcFixture: the KDC did not start: " + Text(result.output) +
                                 Text(result.error));
    }
    m_port = std::stoi(result.output.back());
}

CKdcFixture::~CKdcFixture()
{
    RunScript({"stop", m_folder});
    std::error_code ignored;
    // The parent is the folder made by mkdtemp. The error_code form keeps a failed removal from
    // throwing out of the destructor.
    std::filesystem::remove_all(std::filesystem::path(m_folder).parent_path(), ignored);
}

}  // namespace Brix::Testing
