/*
 * Builds the tree that ties placeholder names to the fields of a UserData record and uses it to
 * produce the JSON list of placeholders. CreatePlaceholdersForGUI first fills an empty record with
 * one list element per entry name, then walks that record and derives a placeholder from the path
 * of each visited field. Paths come out right because the optional node carries the category, the
 * element container the entry and the item the field name, while the root and the list node stay
 * unnamed. Shared pointers own the tree from the root down, and the parent links are plain
 * pointers back up.
 */
#include "infrastructure/utilities/staff/TranslateTable.h"

#include <set>
#include <stdexcept>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "DataDefinition/Users/placeholders_proto.pb.h"
#include "infrastructure/utilities/PropertyTreeWalker.h"
#include "infrastructure/utilities/staff/InvocationKinds.h"

namespace Brix::Common::Library::Staff
{

namespace
{

using namespace PlaceholderSetter;
using DataDefinition::Users::Placeholders;
using DataDefinition::Users::UserData;

// An item over field `field` of message T, named by the placeholder default.
#define BRIX_PLACEHOLDER_ITEM(T, field, placeholderName, itemType)                                  \
    CreateInvocationItem<T>([](const T& record) -> const std::string& { return record.field(); },   \
                            [](T& record, const std::string& value) { record.set_##field(value); }, \
                            placeholderName, itemType)

// Sets both directions of the link. `parent` does not own the container, so an item's path may be
// read just as long as the container lives.
void AddItem(InvocationContainer& container, const boost::shared_ptr<Invocation>& item)
{
    item->parent = &container;
    container.Append(item);
}

// One account category: an optional list over a list over a per-element
// container whose head is the element's name field.
template <typename T, typename TList>
void AddCategory(InvocationContainer& root, const boost::shared_ptr<InvocationContainer>& container,
                 typename InvocationList<T, TList>::Count count,
                 typename InvocationList<T, TList>::Element element,
                 typename InvocationList<T, TList>::Append append,
                 typename InvocationOptionalStruct<TList>::Present present,
                 typename InvocationOptionalStruct<TList>::Mutable mutableList)
{
    auto list = boost::make_shared<InvocationList<T, TList>>(container, std::move(count), std::move(element),
                                                             std::move(append));
    // The list node gets no name, so GetPath skips it on the way from the container to the
    // optional node.
    container->parent = list.get();
    auto optional =
        boost::make_shared<InvocationOptionalStruct<TList>>(list, std::move(present), std::move(mutableList));
    list->parent = optional.get();
    // The container has not visited an element yet, but its category is already known, since it is
    // the name of its head item.
    optional->name = container->GetCategory();
    optional->named = true;
    // The root now owns the optional node, which owns the list, which owns the container. That
    // keeps the parent pointers set above valid while the root lives.
    AddItem(root, optional);
}

// Makes the container for one element of a category. `category` becomes the name of the head item,
// while the head's field is the element's own `name`.
template <typename T>
boost::shared_ptr<InvocationContainer> MakeElementContainer(const std::string& category,
                                                            std::vector<boost::shared_ptr<Invocation>> items)
{
    // The head is handed over apart from the children and gets no parent, so the caller's callback
    // is not run for the name field and it yields no placeholder of its own.
    auto head = BRIX_PLACEHOLDER_ITEM(T, name, category, "string");
    auto container = CreateInvocationContainer(head);
    for (const auto& item : items)
        AddItem(*container, item);
    return container;
}

}  // namespace

// Writes the accessors of one category from two field names: `repeated` is the element field
// inside TList and `listField` the list message inside UserData. With wifi and wifilist they are
// wifi_size(), mutable_wifi(index), add_wifi(), has_wifilist() and mutable_wifilist().
#define BRIX_CATEGORY(root, T, TList, container, repeated, listField)              \
    AddCategory<T, TList>(                                                         \
        root, container, [](const TList& list) { return list.repeated##_size(); }, \
        [](TList& list, int index) { return list.mutable_##repeated(index); },     \
        [](TList& list) { return list.add_##repeated(); },                         \
        [](const UserData& record) { return record.has_##listField(); },           \
        [](UserData& record) { return record.mutable_##listField(); })

// Builds a new tree on each call, so two walks do not share the element names that the containers
// store. The order of the Append calls below is the order in which fields are visited and later
// listed.
boost::shared_ptr<InvocationContainer> CTranslateTable::CreateUserDataInvocations()
{
    // These messages are never filled: their accessors return the schema's default texts, which
    // serve as labels. The items copy the texts, so the messages may go out of scope on return.
    const Placeholders names;
    const Placeholders::Wifi wifi;
    const Placeholders::VPN vpn;
    const Placeholders::Mail mail;
    const Placeholders::Exchange exchange;
    const Placeholders::LDAP ldap;
    const Placeholders::CardDAV cardDav;
    const Placeholders::CalDAV calDav;
    const Placeholders::SubscribeCalendar calendar;
    const std::string text = "string";
    const std::string certificate = "certificate";

    // Without a head the root is never named, so a field directly below it has a path of one name.
    auto root = CreateInvocationContainer({});
    // The first argument labels the category, the items label its fields. The type text is passed
    // on unchanged to the "type" member of the JSON.
    const auto wifiItems = MakeElementContainer<UserData::Wifi>(
        wifi.name(),
        {BRIX_PLACEHOLDER_ITEM(UserData::Wifi, userlogin, wifi.userlogin(), text),
         BRIX_PLACEHOLDER_ITEM(UserData::Wifi, clientcertificate, wifi.clientcertificate(), certificate),
         BRIX_PLACEHOLDER_ITEM(UserData::Wifi, proxylogin, wifi.proxylogin(), text)});
    const auto vpnItems = MakeElementContainer<UserData::VPN>(
        vpn.name(),
        {BRIX_PLACEHOLDER_ITEM(UserData::VPN, userlogin, vpn.userlogin(), text),
         BRIX_PLACEHOLDER_ITEM(UserData::VPN, proxylogin, vpn.proxylogin(), text),
         BRIX_PLACEHOLDER_ITEM(UserData::VPN, clientcertificate, vpn.clientcertificate(), certificate),
         BRIX_PLACEHOLDER_ITEM(UserData::VPN, groupname, vpn.groupname(), text)});
    // Certificate fields differ from logins just in the type text; both are read and written as
    // strings.
    const auto mailItems = MakeElementContainer<UserData::Mail>(
        mail.name(), {BRIX_PLACEHOLDER_ITEM(UserData::Mail, emailaddress, mail.emailaddress(), text),
                      BRIX_PLACEHOLDER_ITEM(UserData::Mail, imaplogin, mail.imaplogin(), text),
                      BRIX_PLACEHOLDER_ITEM(UserData::Mail, smtplogin, mail.smtplogin(), text),
                      BRIX_PLACEHOLDER_ITEM(UserData::Mail, smimesignedcertificate,
                                            mail.smimesignedcertificate(), certificate),
                      BRIX_PLACEHOLDER_ITEM(UserData::Mail, smimeencryptedcertificate,
                                            mail.smimeencryptedcertificate(), certificate)});
    const auto exchangeItems = MakeElementContainer<UserData::Exchange>(
        exchange.name(),
        {BRIX_PLACEHOLDER_ITEM(UserData::Exchange, emailaddress, exchange.emailaddress(), text),
         BRIX_PLACEHOLDER_ITEM(UserData::Exchange, login, exchange.login(), text),
         BRIX_PLACEHOLDER_ITEM(UserData::Exchange, identitycertificate, exchange.identitycertificate(),
                               certificate),
         BRIX_PLACEHOLDER_ITEM(UserData::Exchange, smimesignedcertificate, exchange.smimesignedcertificate(),
                               certificate),
         BRIX_PLACEHOLDER_ITEM(UserData::Exchange, smimeencryptedcertificate,
                               exchange.smimeencryptedcertificate(), certificate)});
    // Even a category with a single field needs its own container, because the container supplies
    // the entry name in the path.
    const auto ldapItems = MakeElementContainer<UserData::LDAP>(
        ldap.name(), {BRIX_PLACEHOLDER_ITEM(UserData::LDAP, login, ldap.login(), text)});
    const auto cardDavItems = MakeElementContainer<UserData::CardDAV>(
        cardDav.name(), {BRIX_PLACEHOLDER_ITEM(UserData::CardDAV, login, cardDav.login(), text)});
    const auto calDavItems = MakeElementContainer<UserData::CalDAV>(
        calDav.name(), {BRIX_PLACEHOLDER_ITEM(UserData::CalDAV, login, calDav.login(), text)});
    const auto calendarItems = MakeElementContainer<UserData::SubscribeCalendar>(
        calendar.name(), {BRIX_PLACEHOLDER_ITEM(UserData::SubscribeCalendar, login, calendar.login(), text)});

    // These fields belong to the record itself. They are added before the categories and so come
    // first in the output.
    for (const auto& item :
         {BRIX_PLACEHOLDER_ITEM(UserData, displayname, names.displayname(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, phonenumber, names.phonenumber(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, sid, names.sid(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, officenamelocation, names.officenamelocation(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, mail, names.mail(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, jobtitle, names.jobtitle(), text),
          BRIX_PLACEHOLDER_ITEM(UserData, teamname, names.teamname(), text)})
        AddItem(*root, item);

    // The element container passed here must be the one built for the same element type; a mix-up
    // would compile and fail with std::bad_cast on the first element.
    BRIX_CATEGORY(*root, UserData::Wifi, UserData::WifiList, wifiItems, wifi, wifilist);
    BRIX_CATEGORY(*root, UserData::VPN, UserData::VPNList, vpnItems, vpn, vpnlist);
    BRIX_CATEGORY(*root, UserData::Mail, UserData::MailList, mailItems, mail, maillist);
    BRIX_CATEGORY(*root, UserData::Exchange, UserData::ExchangeList, exchangeItems, exchange, exchangelist);
    BRIX_CATEGORY(*root, UserData::LDAP, UserData::LDAPList, ldapItems, ldap, ldaplist);
    BRIX_CATEGORY(*root, UserData::CardDAV, UserData::CardDAVList, cardDavItems, carddav, carddavlist);
    BRIX_CATEGORY(*root, UserData::CalDAV, UserData::CalDAVList, calDavItems, caldav, caldavlist);
    BRIX_CATEGORY(*root, UserData::SubscribeCalendar, UserData::SubscribeCalendarList, calendarItems,
                  subscribecalendar, subscribecalendarlist);
    return root;
}

// Adds to `map` the categories it lacks, with the entry "...", so the caller sees a changed map
// afterwards.
std::string CTranslateTable::CreatePlaceholdersForGUI(PlaceholderMap& map)
{
    UserData record;
    // The record carries the entry names from this walk to the next one: they are written to the
    // name fields here and read back from them below, by a second tree.
    CreateUserDataInvocations()->PopulatePlaceholders(record, map);

    boost::property_tree::ptree result;
    CreateUserDataInvocations()->Invoke(
        record,
        [&](const std::string&, std::string&, Invocation& item)
        {
            std::vector<std::string> path;
            // A field of the record has the path {field}, a field of a category {category, entry,
            // field}. The list and the root add nothing.
            item.GetPath(path);
            std::string placeholder;
            std::string category;
            std::string entry;
            // The path {"mail"} gives "${mail}", and {"net", "office", "login"} gives
            // "${net_login/office}": the field moves in front of the entry.
            if (path.size() == 1)
                placeholder = "${" + path[0] + "}";
            else if (path.size() == 3)
            {
                category = path[0];
                entry = path[1];
                placeholder = "${" + category + "_" + path[2] + "/" + entry + "}";
            }
            else
                throw std::runtime_error(
                    "Unknown state currently, the profile creator handles only 1 category or 0");
            boost::property_tree::ptree member;
            member.put("type", item.type);
            // Just fields of a category get these two members; the filter after the walk relies on
            // a missing "placeholder" to recognise fields of the record itself.
            if (!category.empty())
            {
                member.put("category", category);
                member.put("placeholder", entry);
            }
            member.put("usage", path.back());
            // Appended as a direct child because put() would split the key at its dots, and the
            // entry "..." or a name such as "a.b" contains them.
            result.push_back({placeholder, member});
            // The walk is used for reading, so the fields keep their texts.
            return false;
        });

    // Example entries give way once a category has a real one.
    std::set<std::string> examples;
    // One flag for the whole result: a real entry in one category removes the examples of all
    // categories. With no real entry, the examples stay and show the form of the placeholders.
    bool realEntry = false;
    for (const auto& [name, member] : result)
    {
        const auto placeholder = member.get_child_optional("placeholder");
        // Fields of the record itself are neither examples nor real entries, so they stay and do
        // not push the examples out.
        if (!placeholder)
            continue;
        // The text alone marks an example, so an entry that the caller names "..." is treated as
        // one too.
        if (placeholder->data() == "...")
            examples.insert(name);
        else
            realEntry = true;
    }
    if (realEntry)
        for (const auto& name : examples)
            result.erase(name);
    return Products::Common::Brix::JSON::WriteJson(result);
}

}  // namespace Brix::Common::Library::Staff

#undef BRIX_CATEGORY
#undef BRIX_PLACEHOLDER_ITEM
