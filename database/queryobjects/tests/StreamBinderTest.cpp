/*
 * Checks the order and the type in which bound values reach a stream, using a recording stream in
 * place of a database one. The binder takes placeholder names and types from the SQL text, keeps
 * the addresses of the bound variables and reads their values only on serializing, so those
 * variables must still exist then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/queryobjects/StreamBinder.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{
namespace
{

/// Records the input values in the order the stream receives them.
struct CRecordingStream
{
    // The "int" or "bigint" prefix records which overload was chosen, so a value written with the
    // wrong type fails the comparison.
    CRecordingStream& operator<<(int value)
    {
        values.push_back("int " + std::to_string(value));
        return *this;
    }
    CRecordingStream& operator<<(long long value)
    {
        values.push_back("bigint " + std::to_string(value));
        return *this;
    }
    std::vector<std::string> values;
};

TEST(StreamBinderTest, ValuesAreWrittenInTextOrderWhateverTheBindingOrder)
{
    const struct
    {
        const char* text;
        std::vector<std::string> written;
    } cases[] = {
        {"SELECT a FROM t WHERE x = :p1<int> AND y = :p2<bigint>", {"int 1", "bigint 22"}},
        {"SELECT a FROM t WHERE y = :p2<bigint> AND x = :p1<int>", {"bigint 22", "int 1"}},
        {"SELECT a FROM t WHERE x = :p1<int> OR x = :p1<int>", {"int 1"}},
        {"SELECT a FROM t WHERE y = :p2<bigint> AND z = :p10<int>", {"bigint 22", "int 1"}},
        {"SELECT a FROM t", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::int32_t first = 0;
        std::int64_t second = 22;
        CStreamBinder<CRecordingStream> binder(c.text);
        binder.Bind(":p2", &second).Bind(":p1", &first).Bind("", &first);
        first = 1;  // read when written, not when bound
        CRecordingStream stream;
        // A name used twice in the text is written once, as the third case shows.
        binder.Serialize(stream);
        EXPECT_EQ(stream.values, c.written);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
