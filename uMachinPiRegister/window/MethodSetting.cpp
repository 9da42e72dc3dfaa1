// The window's method, kept across starts.
#include "MethodSetting.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace uMachinPiRegister {

namespace {

QString& SettingsFile()
{
    static QString path;
    return path;
}

std::unique_ptr<QSettings> OpenSettings()
{
    if (!SettingsFile().isEmpty())
        return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("machinpi"),
                                       QStringLiteral("machinpi"));
}

const QString MethodKey = QStringLiteral("Berechnung/Verfahren");

// The stored words: the companion's names of the methods.
QString StoredName(ComputationMethod method)
{
    return method == ComputationMethod::Splitting ? QStringLiteral("splitting") : QStringLiteral("registers");
}

}  // namespace

ComputationMethod ReadMethodSetting()
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (settings->status() != QSettings::NoError)
        return ComputationMethod::Registers;
    return settings->value(MethodKey).toString() == StoredName(ComputationMethod::Splitting)
               ? ComputationMethod::Splitting
               : ComputationMethod::Registers;
}

bool WriteMethodSetting(ComputationMethod method)
{
    const std::unique_ptr<QSettings> settings = OpenSettings();
    // A damaged file is not written over with only this one value.
    if (settings->status() != QSettings::NoError || !settings->isWritable())
        return false;
    settings->setValue(MethodKey, StoredName(method));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

void UseSettingsFile(const QString& path)
{
    SettingsFile() = path;
}

}  // namespace uMachinPiRegister
