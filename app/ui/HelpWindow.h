// The help window: our own HTML pages (Qt resources below ":/help/"), shown by help context.
#pragma once

#include <QRect>
#include <QWidget>

class QTextBrowser;

// Where a window of the wanted size opens on a screen's work area: no larger than the work area
// (less a margin), centred on it.
QRect FitWindowToScreen(QSize wanted, const QRect& workArea);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the topic's page (HelpTopicPage) and brings the window to the front.
    void ShowTopic(int helpContext);
    QTextBrowser* GetBrowser() const { return Browser; }

private:
    QTextBrowser* Browser;
};
