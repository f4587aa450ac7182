// The help window: our own HTML pages (Qt resources below ":/help/"), shown by help context, in the
// program's language where the help has pages in it (":/help/<language>/").
#pragma once

#include <QRect>
#include <QUrl>
#include <QWidget>

#include <string>

class QTextBrowser;

// Where a window of the wanted size opens on a screen's work area: no larger than the work area
// (less a margin), centred on it.
QRect FitWindowToScreen(QSize wanted, const QRect& workArea);

// The address of a help page ("quickstart.html", "noteeditor.html#quantize"): the page of the
// language when the help has it, else the English one.
QUrl HelpPageUrl(const std::string& page, const std::string& language);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the topic's page (HelpTopicPage) and brings the window to the front.
    void ShowTopic(int helpContext);
    // The contents page, in the language of the page last asked for (the toolbar's Home).
    void GoHome();
    QTextBrowser* GetBrowser() const { return Browser; }

private:
    QTextBrowser* Browser;
    std::string Language; // of the topic last shown
};
