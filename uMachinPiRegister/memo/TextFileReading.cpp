// A text file read whole for the memo.
#include "TextFileReading.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace uMachinPiRegister {

namespace {

TextFileContent Problem(const QString& why)
{
    return {QString(), why};
}

}  // namespace

TextFileContent ReadTextFile(const QString& path, qint64 largest)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Problem(QStringLiteral("Die Datei gibt es nicht."));
    if (info.isDir())
        return Problem(QStringLiteral("Das ist ein Ordner, keine Datei."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem(info.isReadable() ? QStringLiteral("Sie lässt sich nicht öffnen (%1).").arg(file.errorString())
                                         : QStringLiteral("Sie darf nicht gelesen werden."));
    if (file.size() > largest)
        return Problem(QStringLiteral("Sie ist größer als %1 MB.").arg(largest / (1000 * 1000)));
    // One byte more than allowed tells a file that grew meanwhile; a device
    // or pipe without a size is read as far as allowed too.
    const QByteArray bytes = file.read(largest + 1);
    if (file.error() != QFileDevice::NoError)
        return Problem(QStringLiteral("Sie ließ sich nicht zu Ende lesen (%1).").arg(file.errorString()));
    if (bytes.size() > largest)
        return Problem(QStringLiteral("Sie ist größer als %1 MB.").arg(largest / (1000 * 1000)));
    if (file.size() > 0 && bytes.size() < file.size())
        return Problem(QStringLiteral("Sie ließ sich nicht zu Ende lesen: sie wurde beim Lesen kürzer."));
    if (bytes.isEmpty())
        return Problem(QStringLiteral("Sie ist leer."));
    if (bytes.contains('\0'))
        return Problem(QStringLiteral("Sie enthält keinen Text, sondern binäre Daten."));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Problem(QStringLiteral("Sie ist nicht in UTF-8 geschrieben."));
    return {std::move(text), QString()};
}

}  // namespace uMachinPiRegister
