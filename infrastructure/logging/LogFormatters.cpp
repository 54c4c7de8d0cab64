#include "infrastructure/logging/LogFormatters.h"

#include <sstream>
#include <stdexcept>

namespace Brix::Common::TraceLog
{

int ValidateLogLevel(int level)
{
    if (level < 0 || level > 5)
    {
        throw std::runtime_error("Unknown log level.");
    }
    return level;
}

std::string FormatUuid(const boost::uuids::uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            text.push_back('-');
        }
        const auto byte = uuid.data[i];
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

std::string FormatThreadId(const boost::thread::id& id)
{
    if (id == boost::thread::id())
    {
        return "{Not-any-thread}";
    }
    // The identifier prints its value in hexadecimal; the stream may add a
    // "0x" prefix for pointer-like values, which is not wanted here.
    std::ostringstream stream;
    stream << std::hex << std::nouppercase << id;
    std::string text = stream.str();
    if (text.rfind("0x", 0) == 0)
    {
        text.erase(0, 2);
    }
    return text;
}

}  // namespace Brix::Common::TraceLog
