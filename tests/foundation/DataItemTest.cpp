// Named integer settings: declarations, range checks, binary and XML forms.
#include "foundation/DataItem.h"

#include "foundation/Streams.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using zarn::test::FailureText;

} // namespace

TEST(DataItem, FirstDefinitionKeepsItsLimitsAndEveryDefinitionSetsTheDefault)
{
    TDataItem first, second;
    TDataItem::Define(first, "Test.Twice", 5, 0, 10);
    // The limits and the message of this second definition are dropped, as the name is already
    // known. Only its default is used.
    TDataItem::Define(second, "Test.Twice", 50, -100, 100, "other message");
    EXPECT_EQ(second.GetName(), "Test.Twice");
    EXPECT_EQ(second.GetValue(), 50); // outside the first limits, yet set without a check
    const TDataItemDefinition* definition = FindDataItemDefinition("Test.Twice");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->Maximum, 10);
    EXPECT_EQ(definition->Message, "Error in parameter Test.Twice");
    // 11 lies within the second limits of -100 to 100 but above the first maximum of 10, which is
    // the one that counts.
    EXPECT_EQ(FailureText([&] { second.SetValue(11); }), "Error in parameter Test.Twice");
    EXPECT_EQ(second.GetValue(), 50);
}

TEST(DataItem, RangeIsCheckedOnEveryAssignment)
{
    TDataItem item;
    TDataItem::Define(item, "Test.Range", 0, -15, 250);
    struct Case {
        int value;
        bool ok;
    } cases[] = {{-15, true}, {250, true}, {0, true}, {-16, false}, {251, false}};
    for (const Case& c : cases) {
        // Starts every case from a value that none of them uses, so a refused assignment can be
        // seen to leave the item alone.
        item.SetValue(7);
        if (c.ok) {
            item.SetValue(c.value);
            EXPECT_EQ(item.GetValue(), c.value);
        } else {
            EXPECT_THROW(item.SetValue(c.value), std::range_error) << c.value;
            EXPECT_EQ(item.GetValue(), 7);
        }
    }
    // An item that was never defined has no limits to check against, so assigning to it is a
    // logic_error and not a range_error.
    TDataItem undefined;
    EXPECT_THROW(undefined.SetValue(1), std::logic_error);
}

TEST(DataItem, BinaryFormIsABareCheckedLong)
{
    TDataItem item;
    TDataItem::Define(item, "Test.Binary", 0, -15, 255);
    // Four bytes, highest first, negative numbers in two's complement: 0xFFFFFFF1 is -15. The
    // bytes 0, 0, 1, 0 make 256, one over the limit, and the last case ends a byte early.
    struct Case {
        TByteVector bytes;
        bool ok;
        int value;
    } cases[] = {{{0, 0, 0, 0xFF}, true, 255},
                 {{0xFF, 0xFF, 0xFF, 0xF1}, true, -15},
                 {{0, 0, 1, 0}, false, 0},
                 {{0, 0, 1}, false, 0}};
    for (Case& c : cases) {
        item.SetValue(3);
        TMemStream stream(c.bytes);
        if (c.ok) {
            item.ReadBinary(stream);
            EXPECT_EQ(item.GetValue(), c.value);
        } else {
            // The two failures have different causes, a value out of range and a stream that ends,
            // so the type of the exception is left open.
            EXPECT_ANY_THROW(item.ReadBinary(stream));
            EXPECT_EQ(item.GetValue(), 3);
        }
    }
    TByteVector out;
    TMemStream stream(out);
    item.SetValue(-2);
    item.WriteBinary(stream);
    EXPECT_EQ(out, (TByteVector{0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(DataItem, XMLAttributesInKeyOrder)
{
    TDataItem minor, key, lower, upper;
    TDataItem::Define(minor, "MIDI.Minor", 0, 0, 1);
    TDataItem::Define(key, "MIDI.Key", 0, -7, 7);
    TDataItem::Define(lower, "Test.a", 1, 0, 250);
    TDataItem::Define(upper, "Test.Z", 2, 0, 250);
    // Listed out of order on purpose. The map sorts by byte value, which puts Test.Z before Test.a
    // because capitals come before small letters.
    const TDataItemMap items{{"MIDI.Minor", &minor}, {"Test.a", &lower}, {"MIDI.Key", &key}, {"Test.Z", &upper}};
    TiXmlElement element("E");
    element.SetAttribute("Version", 1);
    WriteItemsXML(items, &element);
    TiXmlPrinter printer;
    // Prints without line breaks or indentation, so the text can be compared as one string.
    printer.SetStreamPrinting();
    element.Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()),
              "<E Version=\"1\" MIDI.Key=\"0\" MIDI.Minor=\"0\" Test.Z=\"2\" Test.a=\"1\" />");

    struct Case {
        const char* text; // null: attribute missing
        bool ok;
        int value;
    } cases[] = {{" 17 ", true, 17}, {"+3", true, 3},   {"-0", true, 0}, {nullptr, true, 9}, {"251", false, 9},
                 {"250x", false, 9}, {"abc", false, 9}, {"", false, 9},  {"1.5", false, 9},  {"99999999999", false, 9}};
    for (const Case& c : cases) {
        TiXmlElement input("E");
        if (c.text)
            input.SetAttribute("Test.a", c.text);
        // A missing attribute leaves the item as it was, here 9. Going back to the default, as the
        // recognition settings do, is not done by this function.
        lower.SetValue(9);
        if (c.ok) {
            ReadItemsXML(items, &input);
            EXPECT_EQ(lower.GetValue(), c.value) << (c.text ? c.text : "missing");
        } else {
            EXPECT_EQ(FailureText([&] { ReadItemXML(&input, "Test.a", lower); }), "Error in parameter Test.a");
            EXPECT_EQ(lower.GetValue(), 9);
        }
    }
}
