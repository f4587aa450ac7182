// The batch conversion dialog: a list of audio files, an output folder and two switches (write MIDI
// files, write note-editor documents), handed to the conversion pipeline's batch. The dialog is made
// once and keeps its list, folder and switches for the rest of the run. Before a batch starts it
// refuses sources whose outputs would land on one name in the output folder; a file of an output's
// name already in the folder is replaced, as the dialog says.
#pragma once

#include "foundation/ui/Captions.h"
#include "foundation/ui/DialogBases.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TBatchConvertForm : public TPlacedDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 50000;

    explicit TBatchConvertForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QListWidget* FilesLBox;
    QPushButton* AddBtn;
    QPushButton* RemoveBtn;
    QPushButton* ClearBtn;
    QLabel* Label2;
    QLineEdit* OutputDirEdit;
    QCheckBox* SaveMIDICBox;
    QCheckBox* SaveZNECBox;
    QLabel* ReplaceNoteLabel;
    QPushButton* ConvertBtn;
    QPushButton* HelpBtn;
    QPushButton* CancelBtn;
    QObject* BatchOpenDialog; // carries the open dialog's title

    // The dialogs (Qt's by default; tests answer them): several existing files, and a folder.
    std::function<std::vector<std::string>(QWidget* parent, const QString& title, const std::string& filter)>
        FilesPicker;
    std::function<std::string(QWidget* parent, const QString& title, const std::string& current)> FolderPicker;

    // The open dialog's filter, in the program's '|'-separated form.
    static std::string OpenDialogFilter();

    void AddBtnClick();
    void RemoveBtnClick();
    void ClearBtnClick();
    void ConvertBtnClick();
    void HelpBtnClick();
    void CancelBtnClick();
    void OutputDirEditClick();

    std::vector<std::string> Files() const;
    std::string OutputFolder() const;

    // Shows the dialog; unless it closes with OK nothing happens. Otherwise converts the list and
    // reports "Processing complete", or the error of the conversion.
    void Run();
    // The batch itself, with the dialog's list, folder and switches.
    void ConvertListedFiles();
};

extern const std::span<const TCaption> BatchConvertFormCaptions;
void TranslateBatchConvertForm(TBatchConvertForm* form);

// The program's batch conversion: the one dialog (made on first use, kept for the run) and its batch.
void RunBatchConversion();
