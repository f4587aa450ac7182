// Entry point of the Zarn program.
#include <QApplication>
#include <QMainWindow>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Numbers in files and settings are written and read the same way whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ZARN"));
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));

    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("ZARN") + QStringLiteral(" Kestrum"));
    mainWindow.resize(1024, 700);
    mainWindow.show();
    return app.exec();
}
