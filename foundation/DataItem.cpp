/*
 * Keeps named integer settings within declared ranges. Define enters a key's limits and message in
 * one shared table and gives the item its name, through which SetValue later finds those limits.
 * Binary and XML reading both end in SetValue, so stored data passes the same range check as any
 * other assignment. An item must therefore be defined before it is read or set.
 */
#include "foundation/DataItem.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"

#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string_view>

namespace {

// The program-wide declarations. Containers are built (and reset) on worker threads too, so the
// table is guarded; after start-up it is only read.
struct TDefinitionTable {
    std::shared_mutex Mutex;
    std::map<std::string, TDataItemDefinition> Definitions;
};

TDefinitionTable& Table()
{
    // Allocated once and never deleted, so the table outlives static objects that may still use it
    // during program exit.
    static auto* table = new TDefinitionTable;
    return *table;
}

} // namespace

void TDataItem::Define(TDataItem& item, const std::string& key, int defaultValue, int minimum, int maximum,
                       std::string message)
{
    TDefinitionTable& table = Table();
    bool declared;
    {
        std::shared_lock lock(table.Mutex);
        declared = table.Definitions.count(key) != 0;
    }
    if (!declared) {
        // The text is built with no lock held. Two threads may both find the key undeclared and
        // get here; emplace then keeps the entry that came first and ignores the second.
        if (message.empty())
            message = std::string(TranslateText("Error in parameter", 11490)) + " " + key;
        std::unique_lock lock(table.Mutex);
        table.Definitions.emplace(key, TDataItemDefinition{defaultValue, minimum, maximum, std::move(message)});
    }
    item.Name = key;
    // Takes this call's default, even if the key was declared earlier with another one.
    item.Value = defaultValue;
}

const TDataItemDefinition* FindDataItemDefinition(const std::string& key)
{
    TDefinitionTable& table = Table();
    std::shared_lock lock(table.Mutex);
    auto it = table.Definitions.find(key);
    // Entries are never removed or changed, so the pointer stays valid.
    return it == table.Definitions.end() ? nullptr : &it->second;
}

void TDataItem::SetValue(int value)
{
    const TDataItemDefinition* definition = FindDataItemDefinition(Name);
    if (!definition)
        throw std::logic_error("Setting \"" + Name + "\" is not defined");
    if (value < definition->Minimum || value > definition->Maximum)
        throw std::range_error(definition->Message);
    Value = value;
}

void TDataItem::ReadBinary(TBaseStream& stream)
{
    std::int32_t value;
    ReadLong(stream, value);
    SetValue(value);
}

void TDataItem::WriteBinary(TBaseStream& stream) const
{
    WriteLong(stream, Value);
}

void WriteItemsXML(const TDataItemMap& items, TiXmlElement* element)
{
    for (const auto& [key, item] : items)
        element->SetAttribute(key, item->GetValue());
}

bool ParseWholeInt(std::string_view text, int& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars accepts a minus but no plus, so the plus is removed here. The second sign check
    // keeps "+-5" from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12a" parses as 12 but stops before the "a", while a number too large
    // for int sets the error code.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

void ReadItemXML(const TiXmlElement* element, const std::string& key, TDataItem& item)
{
    const char* text = element ? element->Attribute(key.c_str()) : nullptr;
    if (!text)
        return; // not stored: the item keeps its value
    int value;
    if (!ParseWholeInt(text, value)) {
        // A value that is no number is damaged data, the same as one out of range.
        const TDataItemDefinition* definition = FindDataItemDefinition(item.GetName());
        throw std::range_error(definition ? definition->Message
                                          : std::string(TranslateText("Error in parameter", 11490)) + " " + key);
    }
    item.SetValue(value);
}

void ReadItemsXML(const TDataItemMap& items, const TiXmlElement* element)
{
    // Items are set one by one in key order, so when one throws, those before it already hold
    // their new values.
    for (const auto& [key, item] : items)
        ReadItemXML(element, key, *item);
}
