/*
 * Gathers the machine description in one synchronous pass and returns it in a future that is
 * already finished. Values with a source that may be missing, such as the screen, the package and
 * the DMI files, are inserted only when they were read.
 */
#include "DeviceSnapshot.h"

#include "platform/AppVersion.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QThread>

#include <sys/sysinfo.h>

#include <cstdlib>

namespace brivon {

QString utcOffsetText(int offsetSeconds) {
    // The sign is dropped here and taken again from offsetSeconds below, so that division and
    // remainder stay positive. For -12600 s this gives 210 minutes, then 3 and 30, hence
    // "UTC-03:30"; zero gives "UTC+00:00".
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> dmiValue(const QString& name) {
    QFile file(QStringLiteral("/sys/class/dmi/id/") + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Trimming removes the line's newline, so a file holding only blanks counts as empty.
    const QString value = QString::fromUtf8(file.readLine()).trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

QFuture<QVariantMap> deviceSnapshot(const QString& languageCode) {
    QVariantMap device;
    device.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    device.insert(QStringLiteral("cpuCores"), QThread::idealThreadCount());
    device.insert(QStringLiteral("timezone"), utcOffsetText(QDateTime::currentDateTime().offsetFromUtc()));
    device.insert(QStringLiteral("locale"), languageCode);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt gives the size in device-independent pixels, so a width of 1280 at ratio 1.5 is
        // stored as 1920.
        const double ratio = screen->devicePixelRatio();
        device.insert(QStringLiteral("screenWidth"), qRound(screen->size().width() * ratio));
        device.insert(QStringLiteral("screenHeight"), qRound(screen->size().height() * ratio));
        device.insert(QStringLiteral("pixelRatio"), ratio);
    }
    if (const auto package = PackageInfo::current()) {
        device.insert(QStringLiteral("appVersion"), package->version);
        device.insert(QStringLiteral("appBuild"), package->buildNumber);
        device.insert(QStringLiteral("installSource"), QStringLiteral("source"));
    }
    device.insert(QStringLiteral("osVersion"), QSysInfo::productVersion());
    if (const auto maker = dmiValue(QStringLiteral("sys_vendor"))) device.insert(QStringLiteral("manufacturer"), *maker);
    if (const auto model = dmiValue(QStringLiteral("product_name"))) device.insert(QStringLiteral("model"), *model);
    struct sysinfo memory {};
    // totalram counts units of mem_unit bytes. It is widened before multiplying so that a 32-bit
    // long cannot overflow: 4194304 units of 4096 bytes give 16384.
    if (sysinfo(&memory) == 0)
        device.insert(QStringLiteral("ramMb"),
                      static_cast<qint64>(static_cast<unsigned long long>(memory.totalram) * memory.mem_unit / 1048576ULL));
    return QtFuture::makeReadyFuture(device);
}

}  // namespace brivon
