#pragma once

#include <istream>
#include <string>

namespace Brix::Setup::Common::Database::Framework
{

/// Cuts a routine script into the pieces that are executed one by one.
/// Stateless: between calls only the stream's read position records the
/// progress, so one tokenizer serves any number of scripts.
class ISqlStreamTokenizer
{
public:
    virtual ~ISqlStreamTokenizer() = default;

    /// Replaces `statement` by the next piece and answers true; answers
    /// false (statement unchanged) when the script holds no further piece.
    /// Never raises for any content of the script.
    virtual bool GetNextStatement(std::istream& input, std::string& statement) = 0;
};

}  // namespace Brix::Setup::Common::Database::Framework
