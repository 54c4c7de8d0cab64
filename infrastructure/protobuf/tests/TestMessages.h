/*
 * Supplies protobuf messages to tests without generated classes. A schema is written as descriptor
 * text, parsed, given its option marks and built into a pool, from which a dynamic factory makes
 * message objects. The constructor does all of this, so New, Parse and Field can be used straight
 * away with full type names such as test.Outer. Messages and field descriptors refer to data owned
 * by the CTestMessages object, which must outlive them.
 */
#pragma once

// A small descriptor pool for the tests, built at run time. Field options
// encrypted (60001) and product_internal (60002) are set by number.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace Brix::Testing
{
// Every instance has its own pool, so two instances hold the same type names with distinct
// descriptors; tests use this to compare messages across pools.
class CTestMessages
{
public:
    // Builds two packages that share the short names Inner and Empty, which lets tests tell a
    // comparison by full name from one by short name. Throws if a schema cannot be parsed or
    // built.
    CTestMessages()
    {
        // The syntax is proto2 because the tests need required fields and need to tell unset from
        // default. Outer requires login and fixed, so most test texts are incomplete messages. The
        // map_entry option turns the repeated tags into a map. RequiredSecret.key is required,
        // numeric and marked, the combination that masking has to refuse.
        Add(R"(
            name: "test/policies.proto" package: "test" syntax: "proto2"
            message_type {
              name: "Inner"
              field { name: "secret" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
              field { name: "name" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
              field { name: "created" number: 3 label: LABEL_OPTIONAL type: TYPE_UINT64 }
              field { name: "level" number: 4 label: LABEL_OPTIONAL type: TYPE_INT32 }
            }
            message_type {
              name: "Outer"
              field { name: "count" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
              field { name: "values" number: 2 label: LABEL_REPEATED type: TYPE_INT32 }
              field { name: "ratio" number: 3 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
              field { name: "inner" number: 4 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".test.Inner" }
              field { name: "items" number: 5 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".test.Inner" }
              field { name: "token" number: 6 label: LABEL_OPTIONAL type: TYPE_STRING }
              field { name: "login" number: 7 label: LABEL_REQUIRED type: TYPE_STRING }
              field { name: "blob" number: 8 label: LABEL_OPTIONAL type: TYPE_BYTES }
              field { name: "fixed" number: 9 label: LABEL_REQUIRED type: TYPE_MESSAGE type_name: ".test.Inner" }
              field { name: "tags" number: 10 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".test.Outer.TagsEntry" }
              field { name: "pin" number: 11 label: LABEL_OPTIONAL type: TYPE_INT32 }
              nested_type {
                name: "TagsEntry" options { map_entry: true }
                field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
                field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
              }
            }
            message_type {
              name: "RequiredSecret"
              field { name: "key" number: 1 label: LABEL_REQUIRED type: TYPE_UINT64 }
            }
            message_type {
              name: "Holder"
              field { name: "held" number: 1 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".test.RequiredSecret" }
              field { name: "note" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
            }
            message_type { name: "Empty" }
            message_type {
              name: "Floats"
              field { name: "f" number: 1 label: LABEL_OPTIONAL type: TYPE_FLOAT }
              field { name: "d" number: 2 label: LABEL_REPEATED type: TYPE_DOUBLE }
            }
        )",
            {{"Inner", "secret", ProductInternal},
             {"Inner", "created", ProductInternal},
             {"Outer", "token", ProductInternal | Encrypted},
             {"Outer", "login", Encrypted},
             {"Outer", "blob", Encrypted},
             {"Outer", "pin", Encrypted},
             {"RequiredSecret", "key", Encrypted}});
        // No marks here: other.Inner.secret shares its name with the marked field in test.Inner
        // and must still be treated as ordinary.
        Add(R"(
            name: "other/policies.proto" package: "other" syntax: "proto2"
            message_type {
              name: "Inner"
              field { name: "secret" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
            }
            message_type { name: "Empty" }
        )",
            {});
    }

    // The factory keeps the prototype, while the instance made from it belongs to the caller. An
    // unknown type name throws instead of giving null.
    std::unique_ptr<google::protobuf::Message> New(const std::string& fullName)
    {
        const auto* descriptor = m_pool.FindMessageTypeByName(fullName);
        if (descriptor == nullptr)
        {
            throw std::runtime_error("no test type " + fullName);
        }
        return std::unique_ptr<google::protobuf::Message>(m_factory.GetPrototype(descriptor)->New());
    }

    // Builds a message from its text form; required fields may be left out.
    std::unique_ptr<google::protobuf::Message> Parse(const std::string& fullName, const std::string& text)
    {
        auto message = New(fullName);
        google::protobuf::TextFormat::Parser parser;
        // Without this, a text such as "count: 1" would be rejected, since it lacks the required
        // login and fixed.
        parser.AllowPartialMessage(true);
        if (!parser.ParseFromString(text, message.get()))
        {
            throw std::runtime_error("bad test text for " + fullName + ": " + text);
        }
        return message;
    }

    // The type has to exist, because the lookup result is used at once; an unknown field name
    // gives null.
    const google::protobuf::FieldDescriptor* Field(const std::string& type, const std::string& name) const
    {
        return m_pool.FindMessageTypeByName(type)->FindFieldByName(name);
    }

    // Marks are bits that can be combined: Outer.token uses 2 | 1 = 3 and therefore gets both
    // options.
    static constexpr int Encrypted = 1;
    static constexpr int ProductInternal = 2;

private:
    // Names a message by its short name within the schema being added, so "Inner" and not
    // "test.Inner".
    struct Mark
    {
        const char* message;
        const char* field;
        int marks;
    };

    // The order is parse, mark, build: the pool copies the definition into fixed descriptors, so a
    // mark added after BuildFile would have no effect.
    void Add(const char* text, std::initializer_list<Mark> marks)
    {
        google::protobuf::FileDescriptorProto file;
        if (!google::protobuf::TextFormat::ParseFromString(text, &file))
        {
            throw std::runtime_error("bad test schema");
        }
        for (const auto& mark : marks)
        {
            // Covers the top-level messages of the schema; nested types such as TagsEntry are not
            // searched.
            for (auto& message : *file.mutable_message_type())
            {
                for (auto& field : *message.mutable_field())
                {
                    if (message.name() == mark.message && field.name() == mark.field)
                    {
                        // The options have no definition in this pool, so they are stored as
                        // unknown fields under their numbers, the way protobuf keeps options it
                        // does not recognise. Code under test must therefore find them by number.
                        // The varint 1 is the encoding of true.
                        auto* options = field.mutable_options()->mutable_unknown_fields();
                        if (mark.marks & Encrypted)
                        {
                            options->AddVarint(60001, 1);
                        }
                        if (mark.marks & ProductInternal)
                        {
                            options->AddVarint(60002, 1);
                        }
                    }
                }
            }
        }
        // BuildFile reports an invalid schema, for instance an unresolved type_name, by returning
        // null.
        if (m_pool.BuildFile(file) == nullptr)
        {
            throw std::runtime_error("test schema does not build");
        }
    }

    google::protobuf::DescriptorPool m_pool;
    // Declared after the pool because it takes the pool's address; members are destroyed in
    // reverse order, so the factory and its prototypes go before the descriptors they use.
    google::protobuf::DynamicMessageFactory m_factory{&m_pool};
};
}  // namespace Brix::Testing
