/*
 * Builds spectral documents and moves them to and from a binary record and an XML form. Positions
 * are written together with a sample rate, and both readers pass them through
 * RescaleStoredPosition with the rate they find. Both readers also gather matrix, range and audio
 * in locals and assign the members at the end. The audio document is made through the kind table,
 * so its maker must be registered before XML with an audio source is read.
 */
#include "model/GSData.h"

#include "foundation/Msgs.h"
#include "foundation/Streams.h"
#include "model/DocumentKinds.h"

#include <stdexcept>

void TGSData::Create(TPtr<HSpectralMatrix> matrix, TPtr<TWavDataBase> audio, const std::string& name, int from, int to,
                     TPtr<TGSData>& result)
{
    auto made = TPtr<TGSData>::New();
    made->Matrix = std::move(matrix);
    made->AudioSource = std::move(audio);
    made->Name = name;
    made->From = from;
    made->To = to;
    // The caller's handle is replaced only once the new document is complete.
    result = std::move(made);
}

void TGSData::WriteBinary(TBaseStream& stream) const
{
    WriteSignature(stream, "TGSData");
    WriteVersion(stream, 0);
    TWinData::WriteBinary(stream);
    // The record has no field names, so this order must match ReadBinary exactly.
    WritePtr(stream, Matrix, "hfguess");
    WriteLong(stream, StoredSampleRate);
    WriteLong(stream, From);
    WriteLong(stream, To);
    WritePtr(stream, AudioSource, "TWavData");
}

void TGSData::ReadBinary(TBaseStream& stream)
{
    ReadSignature(stream, "TGSData");
    ReadVersion(stream, 0);
    TWinData::ReadBinary(stream);
    // Starts as a copy of the current handle; a throw further down leaves the member itself as it
    // was.
    TPtr<HSpectralMatrix> matrix = Matrix;
    ReadPtr(stream, matrix, "hfguess");
    std::int32_t rate = 0, from = 0, to = 0;
    ReadLong(stream, rate);
    ReadLong(stream, from);
    ReadLong(stream, to);
    // Converting before the audio handle is read means that a refused rate or position throws
    // before that record is touched.
    const std::int32_t first = RescaleStoredPosition(from, rate);
    const std::int32_t end = RescaleStoredPosition(to, rate, -1);
    TPtr<TWavDataBase> audio = AudioSource;
    ReadPtr(stream, audio, "TWavData");
    Matrix = std::move(matrix);
    From = first;
    To = end;
    AudioSource = std::move(audio);
}

void TGSData::SaveToFile(const std::string& path)
{
    std::string error;
    if (!SaveSerialToFile(path, *this, error))
        throw std::runtime_error("Error writing GS file. " + error);
}

void TGSData::WriteXML(TiXmlElement* element) const
{
    element->SetValue("TGSData");
    element->SetAttribute("Freq", StoredSampleRate);
    element->SetAttribute("From", From);
    element->SetAttribute("To", To);
    // The placeholder name stays only without a matrix. ReadXML looks for "hfguess" alone, so it
    // skips the placeholder and keeps the fresh matrix from MakeHSpectralMatrix.
    TiXmlElement* matrix = AddXMLChild(element, "NoGSGS");
    if (!Matrix.IsEmpty())
        Matrix->WriteXML(matrix);
    if (!AudioSource.IsEmpty()) {
        TiXmlElement* audio = AddXMLChild(element, "AudioSource");
        audio->SetAttribute("FilePath", AudioSource->FilePath);
        audio->SetAttribute("Freq", StoredSampleRate);
        audio->SetAttribute("OriginalLength", AudioSource->OriginalLength);
        audio->SetAttribute("BegPos", AudioSource->BegPos);
        audio->SetAttribute("EndPos", AudioSource->EndPos);
    }
}

void TGSData::ReadXML(const TiXmlElement* element, const TiXmlElement* settings)
{
    if (element->ValueStr() != "TGSData")
        throw std::runtime_error(TranslateText("Spectral data is damaged.", 10232));
    int rate = 0, from = 0, to = 0;
    ReadXMLIntAttribute(element, "Freq", rate);
    ReadXMLIntAttribute(element, "From", from);
    ReadXMLIntAttribute(element, "To", to);
    const std::int32_t first = RescaleStoredPosition(from, rate);
    const std::int32_t end = RescaleStoredPosition(to, rate, -1);

    TPtr<HSpectralMatrix> matrix = MakeHSpectralMatrix();
    if (const TiXmlElement* child = element->FirstChildElement("hfguess"))
        matrix->ReadXML(child);

    // Without an "AudioSource" child the document keeps the audio it already holds.
    TPtr<TWavDataBase> audio = AudioSource;
    if (const TiXmlElement* child = element->FirstChildElement("AudioSource")) {
        const char* path = child->Attribute("FilePath");
        if (!path)
            throw std::runtime_error(TranslateText("Missing or incorrect audio source file name", 10233));
        int audioRate = 0, original = 0, begin = 0, endPos = 0;
        ReadXMLIntAttribute(child, "Freq", audioRate);
        ReadXMLIntAttribute(child, "OriginalLength", original);
        ReadXMLIntAttribute(child, "BegPos", begin);
        ReadXMLIntAttribute(child, "EndPos", endPos);
        // Stays an empty handle when no settings are given, and Describe then receives it empty.
        TPtr<halgdat> audioSettings;
        if (settings) {
            audioSettings = TPtr<halgdat>::New();
            audioSettings->ReadXML(settings);
        }
        audio = MakeWinData<TWavDataBase>(WINDATA_AUDIO);
        audio->Describe(path, audioRate, original, begin, endPos, audioSettings);
    }
    TPtr<halgdat> ownSettings = Settings;
    // Parsed a second time rather than shared with the audio document, so changing one object's
    // settings does not change the other's.
    if (settings) {
        ownSettings = TPtr<halgdat>::New();
        ownSettings->ReadXML(settings);
    }
    // Everything that can fail is done by now; only assignments and moves follow, so the document
    // changes as a whole or not at all.
    From = first;
    To = end;
    Matrix = std::move(matrix);
    AudioSource = std::move(audio);
    Settings = std::move(ownSettings);
}
