/*
 * Checks the rows of the message table against the objects they create. Three tests loop over
 * GetCatalogueEntries, build objects through a row's create function and look at them from
 * outside: number, name, base class, equality and the read-only flag. Those loops compare the
 * table with the classes, so a number wrong in both places would pass. The last test closes that
 * gap by holding selected numbers as literals and as compile-time checks.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "messages/base/Message.h"
#include "messages/base/RPCRequest.h"
#include "messages/base/Task.h"
#include "messages/catalogue/CatalogueIndex.h"
#include "messages/catalogue/Configuration.h"
#include "messages/catalogue/ConsoleApi.h"
#include "messages/catalogue/Kernel.h"

using namespace Brix::Common;
using Message::CatalogueEntry;
using Message::GetCatalogueEntries;

namespace
{

std::string ShortName(const CatalogueEntry& entry)
{
    // The name has to contain "::". For "Cleanup::CCleanupLogs" the result is "CCleanupLogs";
    // without a separator rfind returns npos, adding 2 wraps round to 1 and the first letter is
    // lost.
    const std::string name(entry.qualifiedName);
    return name.substr(name.rfind("::") + 2);
}

// The base every kind derives from.
bool HasBaseOfKind(const Kernel::IMessage& message, std::string_view kind)
{
    // The second cast makes the kind exact: an object that is also a CTask is refused here, so a
    // task listed as "message" fails. The "request" and "response" branches exclude their RPC
    // bases in the same way.
    if (kind == "message")
        return dynamic_cast<const Message::CMessage*>(&message) != nullptr &&
               dynamic_cast<const Message::CTask*>(&message) == nullptr;
    if (kind == "task")
        return dynamic_cast<const Message::CTask*>(&message) != nullptr;
    if (kind == "request")
        return dynamic_cast<const Message::CRequest*>(&message) != nullptr &&
               dynamic_cast<const Message::CRPCRequest*>(&message) == nullptr;
    if (kind == "rpcrequest")
        return dynamic_cast<const Message::CRPCRequest*>(&message) != nullptr;
    if (kind == "response")
        return dynamic_cast<const Message::CResponse*>(&message) != nullptr &&
               dynamic_cast<const Message::CRPCResponse*>(&message) == nullptr;
    if (kind == "rpcresponse")
        return dynamic_cast<const Message::CRPCResponse*>(&message) != nullptr;
    // An unknown kind counts as a mismatch, and the caller prints the kind.
    return false;
}

}  // namespace

TEST(CatalogueTest, EveryClassIdentifiesItself)
{
    // An empty or badly shortened table would let the loop below pass with little or nothing
    // checked.
    ASSERT_GT(GetCatalogueEntries().size(), 200u);
    std::set<std::int32_t> numbers;
    for (const auto& entry : GetCatalogueEntries())
    {
        SCOPED_TRACE(std::string(entry.qualifiedName));
        const auto message = entry.create();
        EXPECT_EQ(message->GetType(), entry.number);
        EXPECT_GT(entry.number, 0);
        EXPECT_LE(entry.number, 725);
        // insert reports false in second when the number is already in the set, so two rows
        // sharing a number fail here.
        EXPECT_TRUE(numbers.insert(entry.number).second);
        EXPECT_EQ(message->GetTypeName(), ShortName(entry).substr(1));
        EXPECT_EQ(ShortName(entry)[0], 'C');
        EXPECT_TRUE(HasBaseOfKind(*message, entry.kind)) << entry.kind;
        // The pointer form of the cast yields null instead of throwing, and the ASSERT stops the
        // test before the null could be dereferenced.
        const auto* control = dynamic_cast<const Message::CWriteControl*>(message.get());
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->IsReadOnly());
    }
}

TEST(CatalogueTest, DefaultObjectsCompareEqualOnlyWithinTheirClass)
{
    const auto entries = GetCatalogueEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(std::string(entries[i].qualifiedName));
        const auto first = entries[i].create();
        const auto second = entries[i].create();
        EXPECT_TRUE(first->IsEqual(*first));
        EXPECT_TRUE(first->IsEqual(*second));
        // A neighbour in the table: another class, often of the same shape.
        const auto other = entries[(i + 1) % entries.size()].create();
        // The modulo pairs the last row with the first. Both directions are tried because IsEqual
        // runs on the left object's class, and one class could refuse what the other accepts.
        EXPECT_FALSE(first->IsEqual(*other));
        EXPECT_FALSE(other->IsEqual(*first));
    }
}

TEST(CatalogueTest, FrozenObjectsStillCompare)
{
    for (const auto& entry : GetCatalogueEntries())
    {
        SCOPED_TRACE(std::string(entry.qualifiedName));
        const auto frozen = entry.create();
        dynamic_cast<Message::CWriteControl&>(*frozen).SetReadOnly();
        // Freezing an object that is already frozen has to be harmless.
        dynamic_cast<Message::CWriteControl&>(*frozen).SetReadOnly();
        EXPECT_TRUE(dynamic_cast<Message::CWriteControl&>(*frozen).IsReadOnly());
        // One side is frozen and the other writable, so the read-only flag must stay out of the
        // comparison.
        EXPECT_TRUE(frozen->IsEqual(*entry.create()));
    }
}

TEST(CatalogueTest, KnownNumbers)
{
    const std::map<std::string_view, std::int32_t> facts = {
        {"ConsoleApi::CReceiveConsoleApiData", 6},
        {"ConsoleApi::CSendConsoleApiData", 7},
        {"Configuration::CConfigurationChangedMessage", 3},
        {"Kernel::CKernelModulesStarted", 34},
        {"Cleanup::CCleanupLogs", 1},
        {"SyslogSender::CSendSyslogMessage", 721},
        {"Security::CAuthenticateUserRequest", 253},
        {"Policies::CSetProductAutoupdatePolicy", 158},
    };
    // Only rows named in facts are collected. A row missing from the table leaves this map
    // smaller, and the map comparison then fails and prints both.
    std::map<std::string_view, std::int32_t> found;
    for (const auto& entry : GetCatalogueEntries())
        if (facts.count(entry.qualifiedName))
            found[entry.qualifiedName] = entry.number;
    EXPECT_EQ(found, facts);

    // The class-level number is the same constant, without an object.
    static_assert(Message::ConsoleApi::CReceiveConsoleApiData::GetClassType() == 6);
    static_assert(Message::ConsoleApi::CSendConsoleApiData::GetClassType() == 7);
    static_assert(Message::Configuration::CConfigurationChangedMessage::GetClassType() ==
                  Kernel::MT_ConfigurationChangedMessage);
    static_assert(Message::Kernel::CKernelModulesStarted::GetClassType() == Kernel::MT_KernelModulesStarted);
    EXPECT_EQ(Message::ConsoleApi::CSendConsoleApiData().GetTypeName(), "SendConsoleApiData");
}
