/*
 * Turns the configuration engine's file list into loaded files with their serving paths. The list
 * is cut into lines, and each path is normalised and filtered before its id is parsed and its
 * content read. A line without a usable id is skipped, while a failed read ends the whole load
 * with an exception; files appended before that stay in the caller's vector.
 */
#include "kernel/modhost/RendererFiles.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr int kErrorLevel = 4;
constexpr const char* kLoggerName = "ModuleManager";
constexpr std::uint32_t kFileListId = 0;
constexpr std::uint64_t kHighestFileId = 255;
constexpr std::size_t kListPathPrefix = 8;

/// An optional sign and decimal digits, nothing else; a negative number
/// wraps around as an unsigned conversion does.
std::optional<unsigned long> ParseUnsigned(const std::string& text)
{
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
    {
        negative = text[position] == '-';
        ++position;
    }
    // Catches both an empty text and a lone sign, which would otherwise pass as 0.
    if (position == text.size())
    {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (; position < text.size(); ++position)
    {
        // std::isdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const auto c = static_cast<unsigned char>(text[position]);
        if (!std::isdigit(c))
        {
            return std::nullopt;
        }
        const unsigned long digit = c - '0';
        // Tested before multiplying, so the result cannot overflow. With a 32-bit unsigned long
        // and digit 6 the limit is 429496728, so 4294967296 is refused, while 4294967295 still
        // passes.
        if (value > (std::numeric_limits<unsigned long>::max() - digit) / 10)
        {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return negative ? 0ul - value : value;
}

}  // namespace

void LoadConfigEngineRendererFiles(const ResourceReader& read, Products::Common::Brix::TraceLog::ILogger& log,
                                   std::vector<RendererFile>& files, const RendererFileFilter& filter)
{
    std::string list;
    try
    {
        list = read(kFileListId);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(std::string("Error while loading config engine file list: ") + e.what());
    }

    std::size_t start = 0;
    while (start < list.size())
    {
        auto end = list.find('\r', start);
        std::size_t next = list.size();
        // The last line needs no separator. A lone CR at the very end stays part of the line and
        // so makes its id invalid.
        if (end == std::string::npos || end + 1 >= list.size())
        {
            end = list.size();
        }
        else if (list[end + 1] != '\n')
        {
            log.Write(
                "Line separator in list of config engine renderer files is not CRLF, ignoring following "
                "files",
                kErrorLevel, kLoggerName);
            return;
        }
        else
        {
            next = end + 2;
        }
        const std::string line = list.substr(start, end - start);
        // Advanced before the checks below, because their continue statements would otherwise
        // repeat the same line forever.
        start = next;
        if (line.empty())
        {
            continue;
        }
        const auto separator = line.find('=');
        if (separator == std::string::npos)
        {
            log.Write(
                "Missing ID separator in list of config engine renderer files, ignoring file: '" + line + "'",
                kErrorLevel, kLoggerName);
            continue;
        }
        std::string path = line.substr(0, separator);
        // Must come before the filter lookup, which compares exact text: a listed "a\b.js" matches
        // the filter entry "a/b.js".
        std::replace(path.begin(), path.end(), '\\', '/');
        if (filter.enabled && !filter.paths.contains(path))
        {
            continue;
        }
        // The id is everything after the first '=', so "a=b=3" yields the id "b=3", which is
        // logged as invalid.
        AddRendererFile(read, log, path, line.substr(separator + 1), files);
    }
}

void AddRendererFile(const ResourceReader& read, Products::Common::Brix::TraceLog::ILogger& log,
                     const std::string& path, const std::string& id, std::vector<RendererFile>& files)
{
    const auto number = ParseUnsigned(id);
    if (!number)
    {
        log.Write("Invalid config engine file ID: '" + id + "' for file '" + path + "'", kErrorLevel,
                  kLoggerName);
        return;
    }
    // Larger ids are dropped without a log entry. This takes in negative ones: "-1" wraps to the
    // largest unsigned long and ends here.
    if (*number > kHighestFileId)
    {
        return;
    }
    std::string content;
    try
    {
        content = read(static_cast<std::uint32_t>(*number));
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error("Error while loading config engine file ('" + id + "', '" + path +
                                 "'): " + e.what());
    }
    // Swaps the eight-character prefix for a slash: "webroot/js/app.js" is served as "/js/app.js".
    files.push_back(RendererFile{std::move(content), "/" + path.substr(kListPathPrefix)});
}

}  // namespace Brix::Kernel::ModuleHost
