/*
 * Creates MIDI documents from recognised notes or from a MIDI file, and saves them as a MIDI file
 * or as a binary record. Each path here ends with a notes object in place, which SaveToFile relies
 * on when it dereferences the handle.
 */
#include "model/MidData.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/MidiReader.h"
#include "model/NotesToMidi.h"
#include "model/ObjectRecords.h"

#include <ios>
#include <stdexcept>

TMidData::TMidData() : Notes(TPtr<TNotes>::New()) {}

TPtr<TMidData> TMidData::Create(const TPtr<TGSData>& gsData, const TPtr<TNotes>& notes, const TPtr<TFeatures>& features,
                                const std::string& name)
{
    auto document = TPtr<TMidData>::New();
    document->GSData = gsData;
    document->Features = features;
    // Copies the contents into the notes object that the constructor made, so later edits to the
    // source notes do not replace this document's collection.
    if (!notes.IsEmpty())
        *document->Notes = *notes;
    document->Name = name;
    return document;
}

TPtr<TMidData> TMidData::LoadMidiFile(const std::string& path, TMidiImportReport* report)
{
    auto notes = TPtr<TNotes>::New();
    LoadNotesFromMidiFile(*notes, path, report);
    auto document = TPtr<TMidData>::New();
    document->Notes = notes;
    document->SetFileName(path);
    return document;
}

void TMidData::SaveToFile(const std::string& path)
{
    // Saving works on a scratch copy because writing the MIDI file may adjust the bars it is
    // given.
    TNotes copy;
    copy.Assign(*Notes);
    SaveNotesAsMidiFile(copy, path);
}

void TMidData::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TMidData");
    WriteVersion(stream, 0);
    TWinData::WriteBinary(stream);
    WritePtr(stream, GSData, "TGSData");
    WritePtr(stream, Notes, "TNotes");
}

void TMidData::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TMidData");
    ReadVersion(stream, 0);
    TWinData::ReadBinary(stream);
    // Both handles are read into locals first; if the second read throws, neither member has
    // changed.
    TPtr<TGSData> gsData = GSData;
    TPtr<TNotes> notes = Notes;
    ReadPtr(stream, gsData, "TGSData");
    ReadPtr(stream, notes, "TNotes");
    if (notes.IsEmpty()) // the windows and players work on the notes: a document always has some
        notes = TPtr<TNotes>::New();
    GSData = std::move(gsData);
    Notes = std::move(notes);
}
