#pragma once

class otl_stream;

namespace Brix::Testing
{

/// The cursor type (SQL_ATTR_CURSOR_TYPE) that the driver reports for an
/// open stream's statement: SQL_CURSOR_FORWARD_ONLY for one whose result a
/// driver asked for uncached results streams, SQL_CURSOR_STATIC for one whose
/// result stays on the client. Throws when the driver does not answer.
unsigned long StreamCursorType(const otl_stream& stream);

}  // namespace Brix::Testing
