#pragma once
// A folder of stand-in tools put first on PATH for the life of the object,
// for tests of code that runs command-line tools. Not for concurrent use:
// PATH is the process's.

#include <string>
#include <vector>

namespace Brix::Testing
{

class CStandInPath
{
public:
    CStandInPath();
    ~CStandInPath();
    CStandInPath(const CStandInPath&) = delete;
    CStandInPath& operator=(const CStandInPath&) = delete;

    const std::string& Folder() const { return m_folder; }
    /// Adds the winbind client stand-in (testing/wbinfo) answering from
    /// `table` (its format is in the stand-in's header).
    void AddWbinfo(const std::string& table) const;
    /// Adds an executable shell script `name` with the body `script`.
    void AddScript(const std::string& name, const std::string& script) const;
    /// The calls the wbinfo stand-in took, "option|argument" each.
    std::vector<std::string> WbinfoCalls() const;

private:
    std::string m_folder;
    std::string m_oldPath;
    bool m_hadPath = false;
};

}  // namespace Brix::Testing
