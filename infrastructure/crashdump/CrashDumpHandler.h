#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Products::Common::Brix::CrashDump
{

/// One line of a dump's info block: a value kept with the line and the text
/// that the block shows.
struct CrashInfoLine
{
    std::uint64_t value = 0;
    std::string text;
};

/// Where the process writes a mini-dump when it crashes, and the texts that
/// every dump carries. The setters may be called from any thread.
class ICrashDumpHandler
{
public:
    virtual ~ICrashDumpHandler() = default;

    /// Future dumps are written into this directory.
    virtual void SetDumpDirectory(const std::string& directory) = 0;
    /// Replaces the properties block: "BRIX_MINIDUMP=1", then one
    /// "Key=Value" line per entry in byte order of the keys.
    virtual void SetProperties(const std::map<std::string, std::string>& properties) = 0;
    /// Stores the list under the key (replacing an earlier list of that key)
    /// and rebuilds the info block.
    virtual void SetInfoLines(const std::string& key, const std::vector<CrashInfoLine>& lines) = 0;
};

/// The handler used when BRIX_DISABLE_CRASHDUMP is set: installs nothing and
/// does nothing.
class CDummyCrashDumpHandler : public ICrashDumpHandler
{
public:
    void SetDumpDirectory(const std::string&) override {}
    void SetProperties(const std::map<std::string, std::string>&) override {}
    void SetInfoLines(const std::string&, const std::vector<CrashInfoLine>&) override {}
};

class ICrashDumpHandlerInternal;

/// The process's crash-dump handler. Construction arms the mini-dump writer
/// for the fatal signals; from then on a crash of any thread writes a
/// mini-dump into the dump directory (the system temporary directory until
/// SetDumpDirectory), prints "Created mini-dump: <path>" and lets the signal
/// end the process. The properties and info blocks are registered memory
/// ranges that the writer copies into the dump; a text is changed or freed
/// only after it was withdrawn. One per process.
class CCrashDumpHandler : public ICrashDumpHandler
{
public:
    /// Throws the temporary-directory lookup's error when there is no
    /// usable temporary directory; nothing is installed then.
    CCrashDumpHandler();
    ~CCrashDumpHandler() override;
    CCrashDumpHandler(const CCrashDumpHandler&) = delete;
    CCrashDumpHandler& operator=(const CCrashDumpHandler&) = delete;

    void SetDumpDirectory(const std::string& directory) override;
    void SetProperties(const std::map<std::string, std::string>& properties) override;
    void SetInfoLines(const std::string& key, const std::vector<CrashInfoLine>& lines) override;

    /// The process-wide dump directory; on first use the system temporary
    /// directory (TMPDIR, TMP, TEMP, TEMPDIR, else "/tmp").
    static std::string GetDumpDirectory();

private:
    std::string m_properties;
    std::unique_ptr<ICrashDumpHandlerInternal> m_platform;
    std::map<std::string, std::vector<CrashInfoLine>> m_infoLists;
    std::string m_info;
};

}  // namespace Products::Common::Brix::CrashDump
