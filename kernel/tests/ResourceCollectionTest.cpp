/*
 * Exercises the collection that maps a resource type number to a shared resource object. Adding
 * refuses null and, unless replacement is asked for, a type already present. Lookup throws a
 * different exception for a missing type than for an object that lacks the requested interface,
 * and the message texts with their numbers are part of what is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/IdGenerator.h"

using Brix::Common::Kernel::IIdGeneratorResource;
using Brix::Common::Kernel::IResource;
using Brix::Common::Kernel::ResourceType;
using Brix::Common::Library::Service::CResourceCollection;
using testing::ThrowsMessage;

namespace
{

// Takes a plain int so that tests can use numbers without a named enumerator. It implements
// nothing beyond IResource, which makes a typed lookup of it fail.
class CPlainResource : public IResource
{
public:
    explicit CPlainResource(int type) : m_type(static_cast<ResourceType>(type)) {}
    ResourceType GetResourceType() const override { return m_type; }

private:
    ResourceType m_type;
};

}  // namespace

TEST(ResourceCollectionTest, LookupFailuresCarryTheirText)
{
    CResourceCollection collection;
    collection.AddResource(std::make_shared<CPlainResource>(7), false);
    EXPECT_THAT(
        [&] { collection.GetResource(ResourceType::Metrics); },
        ThrowsMessage<std::invalid_argument>("Resource type (13) was not found in the resource collection"));
    // Type 7 is present but is no ID generator, so this is a runtime_error about the cast, not the
    // invalid_argument of a missing type.
    EXPECT_THAT(
        [&] { collection.GetResourceAs<IIdGeneratorResource>(ResourceType::Translator); },
        ThrowsMessage<std::runtime_error>("Bad cast in CResourceCollection to Resource of ResourceType: 7"));
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_THAT(
        ([&] { collection.GetResourceAs<IIdGeneratorResource, ResourceType::IdGenerator>(); }),
        ThrowsMessage<std::invalid_argument>("Resource type (4) was not found in the resource collection"));
}

TEST(ResourceCollectionTest, AddWithoutReplaceKeepsTheFirst)
{
    CResourceCollection collection;
    auto first = std::make_shared<CPlainResource>(9);
    auto second = std::make_shared<CPlainResource>(9);
    collection.AddResource(first, false);
    EXPECT_THAT(
        [&] { collection.AddResource(second, false); },
        ThrowsMessage<std::invalid_argument>("Resource type (9) already exists in the resource collection"));
    // The refused add must leave the stored entry as it was.
    EXPECT_EQ(collection.GetResource(ResourceType::ModuleManager), first);

    collection.AddResource(second, true);
    EXPECT_EQ(collection.GetResource(ResourceType::ModuleManager), second);
    // Replacing releases the old object: only the local pointer still owns it.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(ResourceCollectionTest, ContainsNeverThrows)
{
    CResourceCollection collection;
    EXPECT_FALSE(collection.HasResource(ResourceType::Bus));
    collection.AddResource(std::make_shared<CPlainResource>(1), false);
    EXPECT_TRUE(collection.HasResource(ResourceType::Bus));
    EXPECT_FALSE(collection.HasResource(ResourceType::Database));
}

TEST(ResourceCollectionTest, NegativeAndLargeNumbersAreKeys)
{
    CResourceCollection collection;
    // Type numbers work as keys, not as positions, so a negative one and the largest int are as
    // good as 0.
    for (int type : {-5, 0, 2147483647})
    {
        collection.AddResource(std::make_shared<CPlainResource>(type), false);
    }
    for (int type : {-5, 0, 2147483647})
    {
        EXPECT_TRUE(collection.HasResource(static_cast<ResourceType>(type)));
    }
    // -6 lies right beside the stored -5, and the message must keep its sign.
    EXPECT_THAT(
        [&] { collection.GetResource(static_cast<ResourceType>(-6)); },
        ThrowsMessage<std::invalid_argument>("Resource type (-6) was not found in the resource collection"));
}

TEST(ResourceCollectionTest, TypedLookupReturnsTheStoredObject)
{
    // Implements the richer interface, so the cast in the typed lookup succeeds.
    class CGenerator : public IIdGeneratorResource
    {
    public:
        std::uint64_t GenerateId() override { return 11; }
        ResourceType GetResourceType() const override { return ResourceType::IdGenerator; }
    };
    CResourceCollection collection;
    auto generator = std::make_shared<CGenerator>();
    collection.AddResource(generator, false);
    auto found = collection.GetResourceAs<IIdGeneratorResource>(ResourceType::IdGenerator);
    // The same address shows that the caller gets the stored object itself and not a copy.
    EXPECT_EQ(found.get(), generator.get());
    EXPECT_EQ(found->GenerateId(), 11u);
}

TEST(ResourceCollectionTest, NullResourceIsRefused)
{
    CResourceCollection collection;
    // The type to store under comes from the resource, so null has to be caught before it is
    // asked.
    EXPECT_THROW(collection.AddResource(nullptr, false), std::invalid_argument);
}
