// The text area's text to a file, whole or not at all.
#include "SaveText.h"

#include <QByteArray>
#include <QSaveFile>

namespace uMachinPiRegister {

bool SaveText(const QString& path, const QString& text, QString& error)
{
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    // The file is opened without QIODevice::Text, so the line ends are converted here, once.
    bytes.replace("\n", "\r\n");
#endif
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Only commit() puts the temporary file in place of the old one; a short write never gets that
    // far.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// Zero and negative counts both give the plain name.
QString DefaultSaveName(qsizetype decimals)
{
    return decimals > 0 ? QStringLiteral("pi-%1.txt").arg(decimals) : QStringLiteral("pi.txt");
}

}  // namespace uMachinPiRegister
