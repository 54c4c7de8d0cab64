/*
 * Turns a pipe's byte stream into lines through a buffer that lives across coroutine resumptions.
 * One read may bring several lines and the start of another; the complete ones are yielded before
 * the next read, while the fragment waits in the buffer.
 */
#include "infrastructure/utilities/ProcessOutputReader.h"

#include <spdlog/spdlog.h>
#include <boost/algorithm/string/replace.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read_until.hpp>

#include <vector>

namespace Brix::Common::Library
{

Generator<std::string> GetProcessOutputLines(boost::asio::readable_pipe& pipe,
                                             boost::system::error_code& error)
{
    error.clear();
    std::string buffer;
    for (;;)
    {
        boost::system::error_code readError;
        // The cap of 65536 bytes also bounds a line: a longer one fails with not_found, which ends
        // the sequence through `error`.
        const size_t n =
            boost::asio::read_until(pipe, boost::asio::dynamic_buffer(buffer, 65536), '\n', readError);
        if (readError)
        {
            if (readError == boost::asio::error::eof || readError == boost::asio::error::broken_pipe)
            {
                // Complete lines were already removed, so this is a single unterminated one.
                if (!buffer.empty())
                    co_yield buffer;
            }
            else
                error = readError;
            co_return;
        }
        if (buffer.size() < n)
        {
            spdlog::critical(
                "GetProcessOutputLines: buffer overflow. Wrote {} characters to string of length {}", n,
                buffer.size());
            co_return;
        }
        boost::algorithm::replace_all(buffer, "\r\n", "\n");
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(buffer.substr(start, end - start));
        buffer.erase(0, start);
        for (auto& line : lines)
            co_yield std::move(line);
    }
}

}  // namespace Brix::Common::Library
