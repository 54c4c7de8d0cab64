/*
 * Keeps the dump directory and two text blocks, and passes them to the platform writer created in
 * the constructor. The setters run under one process-wide mutex. A block is changed in a fixed
 * order: withdraw the old range, replace the string, then register the new address and length.
 */
#include "infrastructure/crashdump/CrashDumpHandler.h"

#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <mutex>

#include "infrastructure/crashdump/CrashDumpHandlerLinux.h"

namespace Products::Common::Brix::CrashDump
{

namespace
{

// Serialises the setters of every handler, including their calls into the
// platform part.
std::mutex g_crashDumpMutex;

// Initialised on first use; if the directory lookup throws, the next call tries again.
std::string& DumpDirectory()
{
    static std::string directory = boost::filesystem::temp_directory_path().string();
    return directory;
}

}  // namespace

std::string CCrashDumpHandler::GetDumpDirectory()
{
    return DumpDirectory();
}

CCrashDumpHandler::CCrashDumpHandler()
    : m_platform(std::make_unique<Platform::Linux::CCrashDumpHandlerLinux>(GetDumpDirectory()))
{
}

CCrashDumpHandler::~CCrashDumpHandler()
{
    // The writer goes first, so no registered text is freed while a crash
    // could still copy it.
    m_platform.reset();
}

void CCrashDumpHandler::SetDumpDirectory(const std::string& directory)
{
    std::lock_guard lock(g_crashDumpMutex);
    DumpDirectory() = directory;
    m_platform->SetDumpDirectory(directory);
}

void CCrashDumpHandler::SetProperties(const std::map<std::string, std::string>& properties)
{
    std::string text = "BRIX_MINIDUMP=1\n";
    for (const auto& [key, value] : properties)
    {
        text += key + "=" + value + "\n";
    }
    // Trims blanks and newlines at both ends, so {A: 1} gives "BRIX_MINIDUMP=1\nA=1".
    const auto first = text.find_first_not_of(" \n");
    const auto last = text.find_last_not_of(" \n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);

    std::lock_guard lock(g_crashDumpMutex);
    if (!m_properties.empty())
    {
        m_platform->UnregisterMemory(m_properties.data());
    }
    m_properties = std::move(text);
    if (!m_properties.empty())
    {
        // Registered only after the move, since a short string's characters can land at a
        // different address.
        m_platform->RegisterMemory(m_properties.data(), m_properties.size());
    }
}

void CCrashDumpHandler::SetInfoLines(const std::string& key, const std::vector<CrashInfoLine>& lines)
{
    std::lock_guard lock(g_crashDumpMutex);
    if (!m_info.empty())
    {
        m_platform->UnregisterMemory(m_info.data());
        m_info.clear();
    }
    // Lists under other keys are kept, and the block is rebuilt from all of them in key order.
    m_infoLists[key] = lines;
    std::string text = "*** Varn crash dump ***\n";
    for (const auto& [listKey, list] : m_infoLists)
    {
        for (const auto& line : list)
        {
            text += line.text + "\n";
        }
    }
    // The cast matters because std::isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    {
        text.pop_back();
    }
    m_info = std::move(text);
    if (!m_info.empty())
    {
        m_platform->RegisterMemory(m_info.data(), m_info.size());
    }
}

}  // namespace Products::Common::Brix::CrashDump
