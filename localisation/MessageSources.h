// The texts of the message table as the sources state them: every TranslateText("text", id) call
// (and calls of thin wrappers with the same arguments), every call of a function that hands two of
// its parameters on as the text and id of TranslateText (ReportError("Starting Device", 10174)), and
// every caption-table entry {"Object", TCaptionKind::Kind, id, "text"}. A text given by a constant
// of the same file (const char* Name = "text") counts as the literal. The English message file is
// written from them (bench/tools/messagefile), and tests check that one id has one default
// everywhere and that both language files hold every id.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct TMessageSource {
    int Id;
    std::string Text;  // the English default, decoded from the C++ literal(s)
    std::string Where; // the file it was found in
    // False for an id whose text the sources compute (TranslateText(name, 10465) with a name that
    // is no constant of the file): the id is used, its default is not known here.
    bool HasText = true;
};

// Names of the functions whose ("literal", number) calls are texts of the message table.
const std::set<std::string>& DefaultMessageCalls();

// The texts of one source file's contents, in their order (comments and preprocessor lines skipped),
// with the wrappers the file defines.
std::vector<TMessageSource> ScanMessageSources(const std::string& source, const std::string& where,
                                               const std::set<std::string>& calls = DefaultMessageCalls());

// The texts of every .cpp and .h below the folder (without tests/, bench/, data/, scripts/, build*
// and hidden folders), files in path order; Where is relative to the folder.
std::vector<TMessageSource> CollectMessageSources(const std::string& folder,
                                                  const std::set<std::string>& calls = DefaultMessageCalls());

// One text per id: the first found (ids without a text are left out). Every later text that
// differs goes to `conflicts`.
std::map<int, std::string> MessageTable(const std::vector<TMessageSource>& sources,
                                        std::vector<TMessageSource>* conflicts = nullptr);

// A message file of the table: a first line without "=", then "ddddd=text" lines in id order with
// CR LF ends; line breaks (LF or CR LF) inside a text are written as "<BR>".
std::string MessageFileText(const std::map<int, std::string>& table, const std::string& heading);
