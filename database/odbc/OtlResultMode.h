#pragma once

/// Where the rows of a select's result wait until the stream reads them.
enum class otl_result_mode
{
    /// Copied whole to the client when the statement executes, so that other
    /// statements may run on the connection while the rows are read.
    cached,
    /// Read from the server as they are fetched, forward only, on a
    /// connection that asks for uncached results
    /// (otl_connect::uncached_results; elsewhere as cached). Client memory
    /// stays bounded however large the result, but the connection runs no
    /// other statement until the result is read to its end or the stream is
    /// closed.
    streamed
};
