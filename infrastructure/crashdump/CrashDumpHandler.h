#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Products::Common::Brix::CrashDump
{

/// Where and how the process writes a dump when it crashes.
class ICrashDumpHandler
{
public:
    virtual ~ICrashDumpHandler() = default;

    /// The directory of the next dump (ends with "/").
    virtual void SetDumpDirectory(const std::string& directory) = 0;
    /// Labels embedded in every dump written afterwards.
    virtual void SetDumpLabels(const std::map<std::string, std::string>& labels) = 0;
    /// Stores the module list of one source; a later list of the same source
    /// replaces it. Dumps carry every stored list.
    virtual void SetModuleList(const std::vector<std::pair<std::uint64_t, std::string>>& modules,
                               const std::string& source) = 0;
};

/// The handler used when BRIX_DISABLE_CRASHDUMP is set: does nothing.
class CDummyCrashDumpHandler : public ICrashDumpHandler
{
public:
    void SetDumpDirectory(const std::string&) override {}
    void SetDumpLabels(const std::map<std::string, std::string>&) override {}
    void SetModuleList(const std::vector<std::pair<std::uint64_t, std::string>>&, const std::string&) override
    {
    }
};

/// The process's crash-dump handler: on a fatal signal (SIGSEGV, SIGBUS,
/// SIGILL, SIGFPE, SIGABRT) it writes a small text dump with the signal, the
/// labels and the module lists into the dump directory, then lets the
/// signal take its default course. The dump's text is prepared whenever the
/// settings change, so the signal handler only opens, writes and closes a
/// file. One per process.
class CCrashDumpHandler : public ICrashDumpHandler
{
public:
    CCrashDumpHandler();
    ~CCrashDumpHandler() override;
    CCrashDumpHandler(const CCrashDumpHandler&) = delete;
    CCrashDumpHandler& operator=(const CCrashDumpHandler&) = delete;

    void SetDumpDirectory(const std::string& directory) override;
    void SetDumpLabels(const std::map<std::string, std::string>& labels) override;
    void SetModuleList(const std::vector<std::pair<std::uint64_t, std::string>>& modules,
                       const std::string& source) override;

private:
    void Rebuild();

    std::string m_directory;
    std::map<std::string, std::string> m_labels;
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> m_modules;
};

}  // namespace Products::Common::Brix::CrashDump
