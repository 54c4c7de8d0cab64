#pragma once
// The lines that a child process writes to a pipe, read lazily.

#include <boost/asio/readable_pipe.hpp>
#include <boost/system/error_code.hpp>

#include <string>

#include "infrastructure/utilities/Generator.h"

namespace Brix::Common::Library
{

/// Each Next() reads until a line is complete and hands out one line without
/// its terminator ("\r\n" counts as "\n"); an unterminated rest comes last.
/// End of file and a broken pipe end the sequence normally; any other read
/// error is stored in `error` and ends it. Both references must outlive the
/// iteration; the pipe is not closed.
Generator<std::string> GetProcessOutputLines(boost::asio::readable_pipe& pipe,
                                             boost::system::error_code& error);

}  // namespace Brix::Common::Library
