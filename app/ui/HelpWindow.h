// The help window: our own HTML pages (Qt resources below ":/help/"), shown by help context.
#pragma once

#include <QWidget>

class QTextBrowser;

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
