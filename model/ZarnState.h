// The workspace state: the program-wide list of the document data of all open document windows.
// From it the program answers which window shows the audio document, which window already shows a
// file, and which number an unsaved document shows in its caption. Used on the interface thread only.
#pragma once

#include "foundation/Ptr.h"
#include "foundation/Serial.h"
#include "model/WinData.h"

#include <string>
#include <vector>

class TZarnState : public TSerial {
public:
    TZarnState() = default;
    ~TZarnState() override = default;

    // The workspace record: "TZarnState", version 0, the count, then per document its kind and its
    // handle record under the kind's tag (model/DocumentKinds.h). All documents go through one stream,
    // so a document that several records share is read back as one object.
    // Writing a document of an unregistered kind throws "Unknown data type" (bytes written before it
    // stay in the stream). Reading replaces the list (without the duplicate test of Add); an unknown
    // kind, or one whose maker is not registered, throws "Unknown data type" and the documents read
    // before it stay listed. An entry whose handle record is empty is skipped.
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;

    // Appends a share of the document unless the same object is listed already.
    void Add(const TPtr<TWinData>& document);
    // Removes the entry holding the same object, if any.
    void Remove(const TPtr<TWinData>& document);

    // The window of the first audio document that has a window; null when none.
    TMDIChild* GetWaveWindow() const;
    // The window of the first listed document whose file is the same file as path (see
    // SameFilePath) and that has a window; null for an empty path or when none.
    TMDIChild* FindWindowByFile(const std::string& path) const;
    // The highest untitled number among listed documents of the kind; 0 when none.
    int GetMaxUntitledNumber(int kind) const;
    // The number the document shows while it is unsaved: its own when no other listed document of its
    // kind has the same, else the highest of its kind plus one.
    int GetUntitledNumber(const TWinData& document) const;

    const std::vector<TPtr<TWinData>>& GetList() const { return list; }

private:
    std::vector<TPtr<TWinData>> list;
};

// The one workspace state of the program (made and destroyed by the main window); null when none.
// TWinData::GetName asks it for untitled numbers.
TZarnState* GetZarnState();
void SetZarnState(TZarnState* state);

// True when both paths name the same file: their canonical forms are equal (case-sensitive). Paths of
// files that do not exist are compared in their absolute, lexically normal form. Empty paths name no file.
bool SameFilePath(const std::string& a, const std::string& b);

// Saves the document to path unless another window shows that file: then throws runtime_error
// "Some other window is associated with this file.\nPlease close it first." and writes nothing.
void SaveWinDataToFile(TPtr<TWinData>& document, const std::string& path);
