// The tip viewer: an HTML viewer whose pages and pictures are resources rather than loose files.
// A page or picture file name becomes its resource name by replacing every '.' with '_'
// (index.html -> index_html); the resources lie below a resource root (ResModuleInstance: a Qt
// resource prefix such as ":/tips", where a registered tips bundle puts them, or a folder). JPEG
// pictures are decoded with libjpeg; other pictures by Qt.
//
// Links: "http" and "mailto" open with the desktop, "chm" opens a topic of the program's help
// (ChmRoot + "::/" + topic through the help-topic handler), "tip" shows another tip page here, and
// "#name" scrolls to an anchor of the page. Protocols are compared exactly (case-sensitive). The
// owner may handle a link first (OnLinkClick). Nothing escapes the control: every failure goes to
// OnError with "Show Tip: ", "Error loading image: " or "Hot Spot Error: " and the name.
#pragma once

#include <QTextBrowser>

#include <functional>
#include <string>

class ThtmlResTips : public QTextBrowser {
    Q_OBJECT
public:
    using TErrorEvent = std::function<void(ThtmlResTips* sender, const std::string& message)>;
    using TLinkEvent =
        std::function<void(ThtmlResTips* sender, const std::string& protocol, const std::string& value, bool& handled)>;
    using THelpTopicHandler = std::function<bool(const std::string& target)>;

    explicit ThtmlResTips(QWidget* parent = nullptr);

    QString ResModuleInstance = QStringLiteral(":/tips");
    std::string ChmRoot;
    TErrorEvent OnError;
    TLinkEvent OnLinkClick;

    // Shows the tip page; false (the page shown before stays) when it cannot be loaded.
    bool ShowTip(const std::string& name);

    static std::string filename2resname(const std::string& fileName);
    // The whole resource; throws runtime_error when there is none.
    QByteArray StreamFromRes(const std::string& resName) const;

    void processLink(const std::string& link);
    bool CallProtocoll(const std::string& protocol, const std::string& value);
    void CallErrorHandler(const std::string& message);

    // Registers a tips bundle (a compiled Qt resource file) under ":/tips"; false when it cannot.
    static bool RegisterTipsBundle(const std::string& rccFile);
    // Where "chm" links go: the application installs its help browser (target: file "::/" topic).
    static void SetHelpTopicHandler(THelpTopicHandler handler);

protected:
    QVariant loadResource(int type, const QUrl& name) override; // pictures: OnImageRequestImp
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Opens an address with the desktop; true on success.
    virtual bool OpenShell(const std::string& address);

private:
    void OnHotSpotClickImp(const QUrl& url);
    QVariant OnImageRequestImp(const std::string& source);

    QString ClickedAnchor; // the link exactly as the page writes it
};
