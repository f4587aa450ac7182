// Named integer settings: TDataItem (key and value) with its declaration TDataItemDefinition
// (default, minimum, maximum, failure text) in one program-wide table. Every assignment is range-checked.
#pragma once

#include "foundation/Serial.h"

#include <map>
#include <string>
#include <string_view>

struct TDataItemDefinition {
    int DefaultValue = 0;
    int Minimum = 0;
    int Maximum = 0;
    std::string Message; // text of the range_error thrown for a value out of range
};

class TDataItem : public TSerial {
public:
    // Declares the key when it is not declared yet (an empty message becomes "Error in parameter"
    // and the key), then names the item and sets it to the default, without a range check.
    // A key's first declaration stays for the whole run.
    static void Define(TDataItem& item, const std::string& key, int defaultValue, int minimum, int maximum,
                       std::string message = {});

    const std::string& GetName() const { return Name; }
    int GetValue() const { return Value; }
    // Throws range_error with the definition's message when the value is out of range (the item then
    // keeps its value); logic_error for an item that was never defined.
    void SetValue(int value);

    // A bare big-endian 32-bit value; reading goes through SetValue.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;

private:
    std::string Name;
    int Value = 0;
};

// The declaration of a key, or null when it was never declared.
const TDataItemDefinition* FindDataItemDefinition(const std::string& key);

// A container's items by key; enumerations run in ascending byte-wise key order.
using TDataItemMap = std::map<std::string, TDataItem*>;

// Appends one integer attribute per item, named after its key.
void WriteItemsXML(const TDataItemMap& items, TiXmlElement* element);
// Reads the attribute named after the key into the item. A missing attribute leaves the item as it
// is; a value that is no whole number or out of range throws the item's message (damaged data).
void ReadItemXML(const TiXmlElement* element, const std::string& key, TDataItem& item);
// A stored whole number: blanks around it, an optional sign, digits and nothing else, within int.
bool ParseWholeInt(std::string_view text, int& value);
void ReadItemsXML(const TDataItemMap& items, const TiXmlElement* element);
