#pragma once
// Test support of the CSV writer tests: a writer's text as a value.

#include <string>

#include "infrastructure/utilities/csv/CsvWriter.h"

namespace Brix::Testing
{

inline std::string CsvContent(const Brix::Common::Library::CCsvWriter& writer)
{
    std::string text;
    writer.GetContent(text);
    return text;
}

}  // namespace Brix::Testing
