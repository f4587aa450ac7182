// The texts the toolkit shows on its own (key names beside menu items, the colour dialog, the
// standard buttons of its dialogs) taken from the message table, so that they follow the
// program's language like every form's captions. Texts the table does not name stay the toolkit's.
#pragma once

#include <QTranslator>

class TQtTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The message id of one of the toolkit's texts (its translation context and English text), or 0.
int QtTextId(const char* context, const char* sourceText);
