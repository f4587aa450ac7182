/*
 * Writes object handles into byte vectors with WritePtr, compares the exact bytes and reads them
 * back with ReadPtr. A record is the text "TPtr<tag>" and a flag for an empty handle; otherwise a
 * second flag follows, then either the object's data or the 32-bit number of an object met before.
 * The numbers belong to a table kept by the stream, so reading starts on a new TMemStream and has
 * to follow the order of writing.
 */
#include "model/ObjectRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/Notes.h"

#include "tests/support/TestSupport.h"

namespace {

using zarn::test::RuntimeErrorText;

// A leaf object whose record is one 32-bit value.
class TLeaf : public TSerial {
public:
    int32_t Value = 0;
    void ReadBinary(TBaseStream& stream) override { ReadLong(stream, Value); }
    void WriteBinary(TBaseStream& stream) const override { WriteLong(stream, Value); }
};

// An object holding two handles to leaves, written inside its own record.
class TBox : public TSerial {
public:
    int32_t Id = 0;
    TPtr<TLeaf> First, Second;
    void ReadBinary(TBaseStream& stream) override
    {
        ReadLong(stream, Id);
        ReadPtr(stream, First, "TLeaf");
        ReadPtr(stream, Second, "TLeaf");
    }
    // The nested WritePtr calls use the same stream, so the leaves are numbered in the same table
    // as the box; ReadBinary has to keep this field order.
    void WriteBinary(TBaseStream& stream) const override
    {
        WriteLong(stream, Id);
        WritePtr(stream, First, "TLeaf");
        WritePtr(stream, Second, "TLeaf");
    }
};

TByteVector Bytes(std::initializer_list<std::string> parts)
{
    TByteVector bytes;
    for (const std::string& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Pushing byte by byte keeps zeros inside the string, where one built from a plain literal would
// end at the first.
std::string B(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

TPtr<TLeaf> MakeLeaf(int32_t value)
{
    TPtr<TLeaf> leaf = TPtr<TLeaf>::New();
    leaf->Value = value;
    return leaf;
}

TEST(ObjectRecords, EmptyAndRepeatedHandles)
{
    TByteVector bytes;
    TMemStream out(bytes);
    // The tag comes from the caller, not from the handle's type: an empty TLeaf handle goes out as
    // "TWavData".
    WritePtr(out, TPtr<TLeaf>(), "TWavData");
    EXPECT_EQ(bytes, Bytes({"TPtr<TWavData>", B({1})}));

    bytes.clear();
    TMemStream twice(bytes);
    const TPtr<TLeaf> leaf = MakeLeaf(0x01020304);
    const TPtr<TLeaf> other = MakeLeaf(9);
    WritePtr(twice, leaf, "TLeaf");
    WritePtr(twice, other, "TLeaf");
    WritePtr(twice, leaf, "TLeaf");
    // Both new leaves are written whole, high byte first; the third record has reference flag 1
    // and number 0, the place of the first leaf.
    EXPECT_EQ(bytes,
              Bytes({"TPtr<TLeaf>", B({0, 0, 1, 2, 3, 4}), "TPtr<TLeaf>", B({0, 0, 0, 0, 0, 9}), "TPtr<TLeaf>",
                     B({0, 1, 0, 0, 0, 0})}));
    EXPECT_EQ(leaf.UseCount(), 2); // the stream's table holds a share

    TMemStream in(bytes);
    TPtr<TLeaf> a, b, c = MakeLeaf(5);
    ReadPtr(in, a, "TLeaf");
    ReadPtr(in, b, "TLeaf");
    ReadPtr(in, c, "TLeaf");
    EXPECT_EQ(a->Value, 0x01020304);
    EXPECT_EQ(b->Value, 9);
    // The reference yields the same object, not an equal copy, and replaces the leaf that c held.
    EXPECT_EQ(a.Get(), c.Get());
}

TEST(ObjectRecords, TagMismatchOnWrite)
{
    TByteVector bytes;
    TMemStream out(bytes);
    const TPtr<TLeaf> leaf = MakeLeaf(1);
    WritePtr(out, leaf, "TLeaf");
    const size_t before = bytes.size();
    EXPECT_EQ(RuntimeErrorText([&] { WritePtr(out, leaf, "Other"); }), "Signature mismatch.");
    // The tag and the flag for a filled handle are already out when the mismatch is found, and
    // they stay in the stream.
    EXPECT_EQ(TByteVector(bytes.begin() + std::ptrdiff_t(before), bytes.end()), Bytes({"TPtr<Other>", B({0})}));
}

TEST(ObjectRecords, DamagedReferences)
{
    const std::string leafRecord = "TPtr<TLeaf>" + B({0, 0, 0, 0, 0, 7});
    struct Case {
        TByteVector bytes;
        std::string error;
    };
    // The first leaf takes number 0, so number 1 and the two with the top bit set point nowhere.
    // An empty handle takes no number, so in the fourth case even 0 is not found. The fifth case
    // stops after two of the value's four bytes.
    const Case cases[] = {
        {Bytes({leafRecord, "TPtr<TLeaf>", B({0, 1, 0, 0, 0, 1})}), "Reference not found."},
        {Bytes({leafRecord, "TPtr<TLeaf>", B({0, 1, 0x80, 0, 0, 0})}), "Reference not found."},
        {Bytes({leafRecord, "TPtr<TLeaf>", B({0, 1, 0xFF, 0xFF, 0xFF, 0xFF})}), "Reference not found."},
        {Bytes({"TPtr<TLeaf>", B({1}), "TPtr<TLeaf>", B({0, 1, 0, 0, 0, 0})}), "Reference not found."},
        {Bytes({leafRecord, "TPtr<TLeaf>", B({0, 0, 0, 0})}), "Can't read byte from stream."},
        {Bytes({leafRecord, "TPtr<TLeag>", B({0})}), "Unknown data format signature"},
    };
    for (const Case& c : cases) {
        TByteVector bytes = c.bytes;
        TMemStream in(bytes);
        TPtr<TLeaf> first;
        ReadPtr(in, first, "TLeaf");
        const TPtr<TLeaf> kept = MakeLeaf(3);
        TPtr<TLeaf> handle = kept;
        EXPECT_EQ(RuntimeErrorText([&] { ReadPtr(in, handle, "TLeaf"); }), c.error);
        EXPECT_EQ(handle.Get(), kept.Get()); // a failed read keeps the old object
    }

    // A back-reference to an entry made under another tag.
    TByteVector bytes = Bytes({"TPtr<TLeaf>", B({0, 0, 0, 0, 0, 7}), "TPtr<Other>", B({0, 1, 0, 0, 0, 0})});
    TMemStream in(bytes);
    TPtr<TLeaf> leaf, other;
    ReadPtr(in, leaf, "TLeaf");
    EXPECT_EQ(RuntimeErrorText([&] { ReadPtr(in, other, "Other"); }), "Signature mismatch.");
    EXPECT_TRUE(other.IsEmpty());
}

TEST(ObjectRecords, AnyNonzeroFlagCounts)
{
    // 0x7F serves as reference flag and 0x20 as empty flag, so a reader that compared with 1 would
    // fail here.
    TByteVector bytes = Bytes(
        {"TPtr<TLeaf>", B({0, 0, 0, 0, 0, 7}), "TPtr<TLeaf>", B({0, 0x7F, 0, 0, 0, 0}), "TPtr<TLeaf>", B({0x20})});
    TMemStream in(bytes);
    TPtr<TLeaf> a, b, c = MakeLeaf(1);
    ReadPtr(in, a, "TLeaf");
    ReadPtr(in, b, "TLeaf");
    ReadPtr(in, c, "TLeaf");
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_TRUE(c.IsEmpty());
}

// The box takes number 0 before its contents are written, so the leaf inside gets 1. The leaf's
// later uses refer to 1 and the last record to 0. A reader has to enter the box before its fields
// too, or these numbers would name the wrong objects.
TEST(ObjectRecords, NestedSharingNumbersOuterObjectsFirst)
{
    const TPtr<TLeaf> shared = MakeLeaf(0x11);
    TPtr<TBox> box = TPtr<TBox>::New();
    box->Id = 0x22;
    box->First = shared;
    box->Second = shared;

    TByteVector bytes;
    TMemStream out(bytes);
    WritePtr(out, box, "TBox");
    WritePtr(out, shared, "TLeaf");
    WritePtr(out, box, "TBox");
    EXPECT_EQ(
        bytes,
        Bytes({"TPtr<TBox>", B({0, 0, 0, 0, 0, 0x22}), "TPtr<TLeaf>", B({0, 0, 0, 0, 0, 0x11}), "TPtr<TLeaf>",
               B({0, 1, 0, 0, 0, 1}), "TPtr<TLeaf>", B({0, 1, 0, 0, 0, 1}), "TPtr<TBox>", B({0, 1, 0, 0, 0, 0})}));

    TMemStream in(bytes);
    TPtr<TBox> readBox, again;
    TPtr<TLeaf> readLeaf;
    ReadPtr(in, readBox, "TBox");
    ReadPtr(in, readLeaf, "TLeaf");
    ReadPtr(in, again, "TBox");
    EXPECT_EQ(readBox->Id, 0x22);
    EXPECT_EQ(readBox->First.Get(), readLeaf.Get());
    EXPECT_EQ(readBox->Second.Get(), readLeaf.Get());
    EXPECT_EQ(again.Get(), readBox.Get());
    EXPECT_EQ(readLeaf->Value, 0x11);
}

TEST(ObjectRecords, NotesTravelInRecords)
{
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->AddNote(10, 20, 30, -40, 5, 1, 2);
    notes->Copyright = "x";
    TByteVector bytes;
    TMemStream out(bytes);
    WritePtr(out, notes, "TNotes");
    WritePtr(out, notes, "TNotes");

    TMemStream in(bytes);
    TPtr<TNotes> a, b;
    ReadPtr(in, a, "TNotes");
    ReadPtr(in, b, "TNotes");
    // The second record is a mere reference, so both handles share one collection.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->Copyright, "x");
    TNoteArray all;
    a->GetAllNotes(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(*all[0] == TSimpleNote(10, 20, 30, -40, 5, 1, 2));
}

} // namespace
