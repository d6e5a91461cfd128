/*
 * Points the PDF library at the data and fonts it needs through environment variables of this
 * process. The list of variables is built apart from setting them, so it can be had without
 * changing the environment. They have to be set before the library reads them.
 */
#include "helperprograms/popplerenvironment.h"

#include "helperprograms/processenvironment.h"

#include <QCoreApplication>

#include <ostream>

namespace {

const char *const popplerDataVariable = "POPPLER_DATA";

} // namespace

void writeInheritedPopplerDataLine(std::ostream &out)
{
    // Tells the inherited value only if called before the variables are set below; afterwards it
    // would read the program's own.
    const std::optional<std::string> inherited = readEnvironmentVariable(popplerDataVariable);
    if (inherited)
        out << popplerDataVariable << '=' << *inherited << std::endl;
    else
        out << popplerDataVariable << " is not set!" << std::endl;
}

QList<QPair<QByteArray, QString>> popplerEnvironmentFor(const QString &applicationDir)
{
    const QString dataDir = applicationDir + QStringLiteral("/poppler-data");
    const QString fontsDir = QStringLiteral("C:/Windows/Fonts");
    // For "C:/App", POPPLER_DATA is "C:/App/poppler-data" and the extra fonts are in
    // "C:/App/poppler-data/fonts".
    return {
        {popplerDataVariable, dataDir},
        {"POPPLER_FONT_CONFIGURATION", QStringLiteral("win32")},
        {"POPPLER_FONT_CONFIG_FILE", fontsDir},
        {"POPPLER_FONT_CONFIG_DIR", fontsDir},
        {"POPPLER_EXTRA_FONT_DIR", dataDir + QStringLiteral("/fonts")},
    };
}

void setPopplerEnvironmentFor(const QString &applicationDir)
{
    const auto variables = popplerEnvironmentFor(applicationDir);
    for (const auto &[name, value] : variables)
        setEnvironmentVariable(name.constData(), value.toStdString());
}

void setupPopplerEnvironment()
{
    setPopplerEnvironmentFor(QCoreApplication::applicationDirPath());
}
