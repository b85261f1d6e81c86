/*
 * Builds the product, link and legal lines of the settings screen from the service addresses, the
 * app version and the current language. A link line is added only when its address exists, so a
 * build with no web site or maker site shows fewer rows. Clicks come back to copyInfo() for the
 * clipboard or to open() for the URL opener.
 */
#include "AboutSection.h"

#include "SettingsTexts.h"
#include "SettingsTile.h"
#include "widgets/MessagePlace.h"
#include "l10n/AppLocalizations.h"
#include "l10n/FixedTexts.h"
#include "media/MediaStoreNotifier.h"
#include "platform/UrlOpener.h"
#include "settings/ServiceAddresses.h"
#include "platform/AppVersion.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"
#include "theme/SvgPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

AboutSection::AboutSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    // Called from this constructor and not the base's, where the virtual build() would not yet
    // reach this class.
    rebuild();
}

QString AboutSection::copyInfo() const {
    return copyInfoText(container_.read(appVersionProvider), QSysInfo::prettyProductName());
}

void AboutSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const ServiceAddresses addresses = container_.read(serviceAddressesProvider);
    column.addWidget(settingsHeader(l10n->settingsAboutHeader(), this));

    // The icon name is left empty; the brand symbol goes in as the leading widget instead.
    auto* brand = new SettingsTile(QString(), fixedTexts::productName, this);
    brand->setSubtitle(l10n->settingsVersionLine(container_.read(appVersionProvider), settingsPlatformText));
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyInfo"));
    copy->setProperty("iconButton", true);
    copy->setIcon(brivonIcon(QStringLiteral("copy")));
    copy->setToolTip(l10n->settingsCopyInfo());
    connect(copy, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(copyInfo());
        MessagePlace::showMessage(this, AppLocalizations::of(this)->settingsCopied());
    });
    brand->setTrailing(copy);
    brand->setLeading(new SvgPicture(container_.read(assetFolderProvider) + QStringLiteral("/brand/brivon-symbol.svg"), 22));
    column.addWidget(brand);

    // The click handler copies target because it runs after build() has returned and its locals
    // are gone.
    const auto link = [&](const QString& icon, const QString& title, const QString& subtitle, const QUrl& target) {
        if (target.isEmpty()) return;
        auto* tile = new SettingsTile(icon, title, this, [this, target] { open(target); });
        tile->setSubtitle(subtitle);
        column.addWidget(tile);
    };
    const QUrl site = addresses.webSite;
    link(QStringLiteral("globe"), l10n->settingsWebsite(), site.host(), site);
    link(QStringLiteral("business"), l10n->settingsDevelopedBy(), addresses.makerName, addresses.makerSite);
    // Checked here because "mailto:" with nothing after it is not an empty QUrl, so link() would
    // still add the line.
    if (!addresses.contactEmail.isEmpty())
        link(QStringLiteral("mail"), l10n->settingsContact(), addresses.contactEmail,
             QUrl(QStringLiteral("mailto:") + addresses.contactEmail));
    // With a locale code of "en" the first address ends in "/en/privacy/". Without a site that
    // would be the whole address, relative but not empty, and it would pass link()'s check.
    if (!site.isEmpty()) {
        QString root = site.toString(QUrl::StripTrailingSlash);
        const QString code = l10n->localeCode();
        link(QStringLiteral("privacy"), l10n->settingsPrivacyPolicy(), QString(), QUrl(root + u'/' + code + QStringLiteral("/privacy/")));
        link(QStringLiteral("description"), l10n->settingsTerms(), QString(), QUrl(root + u'/' + code + QStringLiteral("/terms/")));
    }
}

void AboutSection::open(const QUrl& link) {
    container_.read(urlOpenerProvider)(link);
}

}  // namespace brivon
