#pragma once

#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Common::Module
{

/// The audit log of callers that keep no audit trail: every operation does
/// nothing and never fails. Writers that build their entries at some cost
/// may test for it and skip the work.
class CEmptyAuditLog : public IAuditLog
{
public:
    void AddLog(TextId, const std::string&, TextId, const std::string&) override {}
    void AddLog(TextId, const std::string&, TextId, const std::ostringstream&) override {}
    void AddLog(TextId, const std::string&, TextId, const std::string&, const std::string&) override {}
    void AddTargetToLastLog(const std::string&) override {}
    void AddTargetToLastLog(const UuidBytes&) override {}
    void AddDetailToLastLog(const std::string&) override {}
    void AddDetailToLastLog(const std::ostringstream&) override {}
    void AddOccurredToLastLog(const UtcTime&) override {}
    void AddChangeIdToLastLog(const std::string&) override {}
    void AddChangeIdToLastLog(const UuidBytes&) override {}
    void AddUserToLastLog(const std::string&) override {}
    void SetLogFailuresOnly() override {}
};

/// True for the empty audit log.
inline bool IsEmptyAuditLog(const IAuditLog& audit)
{
    return dynamic_cast<const CEmptyAuditLog*>(&audit) != nullptr;
}

}  // namespace Brix::Common::Module
