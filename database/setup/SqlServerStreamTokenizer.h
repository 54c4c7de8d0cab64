#pragma once

#include "database/setup/SqlStreamTokenizer.h"

namespace Brix::Setup::Common::Database::Framework::SQLServer
{

/// Batches of a SQL Server script, separated by lines that hold only "GO"
/// (any case, white space around it) outside apostrophe-quoted text. The
/// separator lines are never part of a batch; no batch is empty.
class CSqlServerStreamTokenizer : public ISqlStreamTokenizer
{
public:
    bool GetNextStatement(std::istream& input, std::string& statement) override;
};

}  // namespace Brix::Setup::Common::Database::Framework::SQLServer
