/*
 * Reads tip pages and pictures by name, shows them in a text browser and routes clicked links by
 * protocol. ShowTip and OnImageRequestImp share one path: filename2resname makes the name,
 * StreamFromRes returns the bytes or throws, and the caller turns the exception into an error
 * message. A click goes from mouseReleaseEvent through the anchorClicked signal to
 * OnHotSpotClickImp, processLink and, unless the owner handled it, CallProtocoll.
 */
#include "foundation/ui/HtmlResTips.h"

#include "foundation/FileCheck.h"
#include "foundation/Jpeg.h"
#include "foundation/ui/JpegImage.h"
#include "foundation/ui/Shell.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QResource>

#include <algorithm>
#include <stdexcept>

namespace {

// One handler serves every viewer. It is created on first use, so it can be set before any viewer
// exists; until then it is empty.
ThtmlResTips::THelpTopicHandler& HelpTopicHandler()
{
    static ThtmlResTips::THelpTopicHandler handler;
    return handler;
}

// A resource larger than this is not a tip page or picture.
constexpr qint64 MaxResourceSize = 32 * 1024 * 1024;

} // namespace

ThtmlResTips::ThtmlResTips(QWidget* parent) : QTextBrowser(parent)
{
    // The browser must not follow links itself: a click then only emits anchorClicked, and
    // processLink decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ThtmlResTips::OnHotSpotClickImp);
}

// Every dot is replaced, not just the last: "a.b.html" becomes "a_b_html", so "a.b" and "a_b" name
// the same resource.
std::string ThtmlResTips::filename2resname(const std::string& fileName)
{
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

QByteArray ThtmlResTips::StreamFromRes(const std::string& resName) const
{
    // Resource names are plain names: no folder parts may lead out of the root.
    if (resName.empty() || resName.find('/') != std::string::npos || resName.find('\\') != std::string::npos)
        throw std::runtime_error("No resource " + resName);
    const QString path = ResModuleInstance + '/' + QString::fromStdString(resName);
    // The program's own resources are built in; a folder on disk is read as every file is: a regular
    // file only, opened without waiting.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxResourceSize)
            throw std::runtime_error("No resource " + resName);
        QByteArray data = file.readAll();
        // The bytes actually read are checked too, so the limit holds whatever size() reported.
        if (data.size() > MaxResourceSize)
            throw std::runtime_error("No resource " + resName);
        return data;
    }
    std::string bytes;
    if (!ReadReadableFile(QFile::encodeName(path).toStdString(), bytes, MaxResourceSize))
        throw std::runtime_error("No resource " + resName);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool ThtmlResTips::ShowTip(const std::string& name)
{
    try {
        // Reading comes before setHtml, so an exception leaves the current document untouched.
        const QByteArray page = StreamFromRes(filename2resname(name));
        setHtml(QString::fromUtf8(page));
        return true;
    } catch (const std::exception&) {
        CallErrorHandler("Show Tip: " + name);
        return false;
    }
}

QVariant ThtmlResTips::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource)
        return OnImageRequestImp(name.toString().toStdString());
    return QVariant(); // pages come only through ShowTip
}

QVariant ThtmlResTips::OnImageRequestImp(const std::string& source)
{
    try {
        // Slashes survive the conversion: "img/a.png" becomes "img/a_png", which StreamFromRes
        // refuses.
        const QByteArray data = StreamFromRes(filename2resname(source));
        QImage image;
        // Data that looks like JPEG but fails to decode is not passed on to Qt's loader.
        if (LooksLikeJpeg(data.constData(), static_cast<std::size_t>(data.size()))) {
            std::string reason;
            image = DecodeJpegImage(data, &reason);
            if (image.isNull())
                throw std::runtime_error(reason);
        } else if (!image.loadFromData(data))
            throw std::runtime_error("Unknown picture format");
        return image;
    } catch (const std::exception&) {
        CallErrorHandler("Error loading image: " + source);
        return QVariant();
    }
}

void ThtmlResTips::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken before the base call, which emits anchorClicked and may replace the page. Clearing it
    // afterwards keeps a link later activated by keyboard from picking up this text; that link
    // uses the signal's URL.
    ClickedAnchor = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    ClickedAnchor.clear();
}

void ThtmlResTips::OnHotSpotClickImp(const QUrl& url)
{
    // QUrl writes schemes in lower case; the page's own text keeps the case the protocol check needs.
    const std::string link = (ClickedAnchor.isEmpty() ? url.toString() : ClickedAnchor).toStdString();
    try {
        processLink(link);
    } catch (const std::exception&) {
        CallErrorHandler("Hot Spot Error: " + link);
    } catch (...) {
        // The owner's OnLinkClick may throw any type, and no exception may pass back through Qt's
        // signal delivery.
        CallErrorHandler("Hot Spot Error: " + link);
    }
}

void ThtmlResTips::processLink(const std::string& link)
{
    std::string protocol;
    std::string value = link;
    const auto colon = link.find(':');
    // Splits at the first colon: "tip:a:b" gives "tip" and "a:b". With nothing after the colon, as
    // in "tip:", the whole text stays the value and the protocol is empty.
    if (colon != std::string::npos && colon + 1 < link.size()) {
        protocol = link.substr(0, colon);
        value = link.substr(colon + 1);
    }
    bool handled = false;
    if (OnLinkClick)
        OnLinkClick(this, protocol, value, handled);
    if (!handled)
        CallProtocoll(protocol, value);
}

bool ThtmlResTips::CallProtocoll(const std::string& protocol, const std::string& value)
{
    // processLink removed the colon, so it is put back here.
    if (protocol == "http" || protocol == "mailto")
        return OpenShell(protocol + ":" + value);
    if (protocol == "chm") {
        const THelpTopicHandler& handler = HelpTopicHandler();
        if (handler)
            handler(ChmRoot + "::/" + value);
        return true;
    }
    if (protocol == "tip")
        return ShowTip(value);
    // A bare "#" names no anchor and falls through to false.
    if (protocol.empty() && value.size() > 1 && value[0] == '#') {
        scrollToAnchor(QString::fromStdString(value.substr(1)));
        return true;
    }
    return false;
}

void ThtmlResTips::CallErrorHandler(const std::string& message)
{
    if (OnError)
        OnError(this, message);
}

bool ThtmlResTips::OpenShell(const std::string& address)
{
    return ShellOpen(address);
}

bool ThtmlResTips::RegisterTipsBundle(const std::string& rccFile)
{
    // The map root is written without the colon that paths such as ":/tips" carry.
    return QResource::registerResource(QString::fromStdString(rccFile), QStringLiteral("/tips"));
}

void ThtmlResTips::SetHelpTopicHandler(THelpTopicHandler handler)
{
    // Replaces the handler for all viewers; an empty one makes "chm" links do nothing.
    HelpTopicHandler() = std::move(handler);
}
