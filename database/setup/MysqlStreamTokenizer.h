#pragma once

#include "database/setup/SqlStreamTokenizer.h"

namespace Brix::Setup::Common::Database::Framework::MySQL
{

/// Single statements of a MySQL script. The delimiter starts as ";" in every
/// call and is changed by "DELIMITER x" (or "delimiter x") lines, which are
/// never part of a piece; every piece ends with ";". Apostrophe-quoted text
/// (with backslash escapes) hides delimiters.
class CMysqlStreamTokenizer : public ISqlStreamTokenizer
{
public:
    bool GetNextStatement(std::istream& input, std::string& statement) override;
};

}  // namespace Brix::Setup::Common::Database::Framework::MySQL
