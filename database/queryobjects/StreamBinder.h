#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// Binds integer values to a statement's placeholders by name, in any order,
/// and writes them into the statement stream in the order in which the
/// placeholders occur in the text. A name is found by plain byte search at
/// its first occurrence (":p1" also matches the start of ":p10"); a name
/// that does not occur is not bound. The bound variables are read when the
/// values are written, so they must live until then. One statement, one
/// thread.
template <class Stream>
class CStreamBinder
{
public:
    class SerializerBase
    {
    public:
        SerializerBase(std::uint64_t position, std::string name) : position(position), name(std::move(name))
        {
        }
        virtual ~SerializerBase() = default;
        /// Writes the parameter's current value as the stream's next input.
        virtual void Serialize(Stream& stream) = 0;

        std::uint64_t position;
        std::string name;
    };

    template <class T>
    class SerializeConcrete : public SerializerBase
    {
    public:
        SerializeConcrete(std::uint64_t position, std::string name, T* value)
            : SerializerBase(position, std::move(name)), m_value(value)
        {
        }
        void Serialize(Stream& stream) override
        {
            if constexpr (sizeof(T) == sizeof(std::int32_t))
                stream << static_cast<int>(*m_value);
            else
                stream << static_cast<long long>(*m_value);
        }

    private:
        T* m_value;
    };

    explicit CStreamBinder(std::string statement) : m_statement(std::move(statement)) {}

    CStreamBinder& Bind(const std::string& name, std::int32_t* value) { return Record(name, value); }
    CStreamBinder& Bind(const std::string& name, std::int64_t* value) { return Record(name, value); }

    /// Writes every bound value in text order; errors of the stream pass
    /// unchanged, and values written before one stay written.
    void Serialize(Stream& stream)
    {
        std::stable_sort(m_parameters.begin(), m_parameters.end(),
                         [](const auto& a, const auto& b) { return a->position < b->position; });
        for (const auto& parameter : m_parameters)
            parameter->Serialize(stream);
    }

private:
    template <class T>
    CStreamBinder& Record(const std::string& name, T* value)
    {
        if (m_statement.empty() || name.empty())
            return *this;
        const auto position = m_statement.find(name);
        if (position != std::string::npos)
            m_parameters.push_back(std::make_shared<SerializeConcrete<T>>(position, name, value));
        return *this;
    }

    std::string m_statement;
    std::vector<std::shared_ptr<SerializerBase>> m_parameters;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
