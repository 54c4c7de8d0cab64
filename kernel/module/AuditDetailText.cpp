#include "kernel/module/AuditDetailText.h"

namespace Brix::Common::Module
{

void BeginIcuText(std::ostringstream& stream, std::int64_t message)
{
    stream.str(std::string());
    stream.clear();
    stream << "ICU(" << message;
}

std::ostream& AppendIcuText(std::ostream& stream, std::string_view text)
{
    // One pass gives what the three replace-all passes give: only the
    // original characters are ever escaped.
    stream << ';';
    for (const char c : text)
    {
        if (c == '\\' || c == ';' || c == '#')
            stream << '\\';
        stream << c;
    }
    return stream;
}

std::string FinishIcuText(const std::ostringstream& stream)
{
    return stream.str() + ")";
}

}  // namespace Brix::Common::Module
