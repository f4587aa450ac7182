// The texts of the message table as the sources state them: every TranslateText("text", id) call
// (and calls of thin wrappers with the same arguments), and every caption-table entry
// {"Object", TCaptionKind::Kind, id, "text"}. The English message file is written from them
// (bench/tools/messagefile), and a test checks that one id has one default everywhere.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct TMessageSource {
    int Id;
    std::string Text;  // the English default, decoded from the C++ literal(s)
    std::string Where; // the file it was found in
};

// Names of the functions whose ("literal", number) calls are texts of the message table.
const std::set<std::string>& DefaultMessageCalls();

// The texts of one source file's contents, in their order (comments and preprocessor lines skipped).
std::vector<TMessageSource> ScanMessageSources(const std::string& source, const std::string& where,
                                               const std::set<std::string>& calls = DefaultMessageCalls());

// The texts of every .cpp and .h below the folder (without tests/, bench/, data/, scripts/, build*
// and hidden folders), files in path order; Where is relative to the folder.
std::vector<TMessageSource> CollectMessageSources(const std::string& folder,
                                                  const std::set<std::string>& calls = DefaultMessageCalls());

// One text per id: the first found. Every later text that differs goes to `conflicts`.
std::map<int, std::string> MessageTable(const std::vector<TMessageSource>& sources,
                                        std::vector<TMessageSource>* conflicts = nullptr);

// A message file of the table: a first line without "=", then "ddddd=text" lines in id order with
// CR LF ends; line breaks (LF or CR LF) inside a text are written as "<BR>".
std::string MessageFileText(const std::map<int, std::string>& table, const std::string& heading);
