// The window's method, kept across starts.
#include "MethodSetting.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace uMachinPiRegister {

namespace {

QString& SettingsFile()
{
    static QString path;
    return path;
}

// The files found damaged in this session.  QSettings keeps a file's parse
// for the process and reports a parse error only to the object that parsed
// it: a second object on the same unchanged file says NoError, and writing
// through it would replace the damaged file with this one value.
QStringList& DamagedFiles()
{
    static QStringList files;
    return files;
}

// The store, with its status as found when its file was parsed.
std::unique_ptr<QSettings> OpenSettings()
{
    auto settings = !SettingsFile().isEmpty()
                        ? std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat)
                        : std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                      QStringLiteral("machinpi"), QStringLiteral("machinpi"));
    if (settings->status() == QSettings::FormatError && !DamagedFiles().contains(settings->fileName()))
        DamagedFiles().append(settings->fileName());
    return settings;
}

QSettings::Status StatusOf(const QSettings& settings)
{
    return DamagedFiles().contains(settings.fileName()) ? QSettings::FormatError : settings.status();
}

const QString MethodKey = QStringLiteral("Berechnung/Verfahren");
const QString FolderKey = QStringLiteral("Dateien/Ordner");

// The stored words: the companion's names of the methods.
QString StoredName(ComputationMethod method)
{
    return method == ComputationMethod::Splitting ? QStringLiteral("splitting") : QStringLiteral("registers");
}

}  // namespace

ComputationMethod ReadMethodSetting()
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (StatusOf(*settings) != QSettings::NoError)
        return ComputationMethod::Registers;
    return settings->value(MethodKey).toString() == StoredName(ComputationMethod::Splitting)
               ? ComputationMethod::Splitting
               : ComputationMethod::Registers;
}

bool WriteMethodSetting(ComputationMethod method)
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    // A damaged file is not written over with only this one value.
    if (StatusOf(*settings) != QSettings::NoError || !settings->isWritable())
        return false;
    settings->setValue(MethodKey, StoredName(method));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QString ReadFolderSetting()
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (StatusOf(*settings) != QSettings::NoError)
        return {};
    return settings->value(FolderKey).toString();
}

void WriteFolderSetting(const QString& folder)
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (StatusOf(*settings) != QSettings::NoError || !settings->isWritable())
        return;
    settings->setValue(FolderKey, folder);
}

QString MethodSettingProblem()
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    const QString where = QDir::toNativeSeparators(settings->fileName());
    const QString notKept = QStringLiteral(" Das gewählte Verfahren gilt bis zum Ende des Programms, "
                                           "beim nächsten Start wieder das Register-Verfahren.");
    switch (StatusOf(*settings)) {
    case QSettings::FormatError:
        return QStringLiteral("Die Einstellungsdatei %1 ist beschädigt; sie bleibt, wie sie ist.").arg(where) + notKept;
    case QSettings::AccessError:
        return QStringLiteral("Die Einstellungen in %1 lassen sich nicht lesen.").arg(where) + notKept;
    case QSettings::NoError:
        break;
    }
    if (!settings->isWritable())
        return QStringLiteral("Die Einstellungen in %1 lassen sich nicht schreiben.").arg(where) + notKept;
    return {};
}

void UseSettingsFile(const QString& path)
{
    SettingsFile() = path;
}

}  // namespace uMachinPiRegister
