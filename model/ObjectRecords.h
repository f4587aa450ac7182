// Handle records: a TPtr written to a binary archive stream. Within one stream every shared object
// is written once; later handles to it are written as back-references into the stream's object
// table, so that sharing survives a save and load.
//
// Layout: "TPtr<tag>", a null flag (1: empty handle, end of record), a reference flag, then either
// the 4-byte index of an object already in the table or the object's own record.
// Writer and reader append an object's table entry when its record begins, before the body, so an
// outer object is numbered before the objects nested in it. Stored files depend on this numbering.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/Ptr.h"
#include "foundation/Serial.h"
#include "foundation/Streams.h"

// Makes the new object that ReadPtr reads a record into. Specialise it for a class whose default
// object is made differently.
template <class T> struct TRecordMaker {
    static TPtr<T> Make() { return TPtr<T>::New(); }
};

// "TPtr<" + tag + ">".
std::string MakePtrSignature(const char* tag);

template <class T> void WritePtr(TBaseStream& stream, const TPtr<T>& handle, const char* tag)
{
    const std::string signature = MakePtrSignature(tag);
    WriteSignature(stream, signature);
    if (handle.IsEmpty()) {
        WriteByte(stream, 1);
        return;
    }
    WriteByte(stream, 0);
    const TSerial* object = handle.Get();
    const int index = stream.FindObject(object);
    if (index >= 0) {
        if (stream.GetObjectRef(index).Signature != signature)
            throw std::runtime_error("Signature mismatch.");
        WriteByte(stream, 1);
        WriteLong(stream, int32_t(index));
        return;
    }
    stream.AddObjectRef(TPtr<TSerial>(handle), signature);
    WriteByte(stream, 0);
    handle->WriteBinary(stream);
}

// Reads a handle record into handle; a new object is made by make() (a TPtr<T>, or a handle of a
// class derived from T). On any failure the handle keeps the object it held; a new object whose
// record failed is held only by the stream's table.
template <class T, class Maker> void ReadPtrMadeBy(TBaseStream& stream, TPtr<T>& handle, const char* tag, Maker make)
{
    const std::string signature = MakePtrSignature(tag);
    ReadSignature(stream, signature);
    unsigned char flag = 0;
    ReadByte(stream, flag);
    if (flag != 0) {
        handle.Release();
        return;
    }
    ReadByte(stream, flag);
    if (flag != 0) {
        const uint32_t index = ReadLongValue(stream);
        if (index >= uint32_t(stream.GetObjectCount()))
            throw std::runtime_error("Reference not found.");
        const TBaseStream::TPtrRef& entry = stream.GetObjectRef(int(index));
        TPtr<T> object = DynamicPtrCast<T>(entry.Object);
        if (entry.Signature != signature || object.IsEmpty())
            throw std::runtime_error("Signature mismatch.");
        handle = std::move(object);
        return;
    }
    TPtr<T> object = make(); // never empty: a maker throws when it cannot make the object
    stream.AddObjectRef(TPtr<TSerial>(object), signature);
    object->ReadBinary(stream);
    handle = std::move(object);
}

// Reads a handle record into handle, making a new object with TRecordMaker<T>.
template <class T> void ReadPtr(TBaseStream& stream, TPtr<T>& handle, const char* tag)
{
    ReadPtrMadeBy(stream, handle, tag, [] { return TRecordMaker<T>::Make(); });
}
