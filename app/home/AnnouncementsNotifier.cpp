/*
 * Gives the home screen its announcements in two steps: build() returns the cached list, and a
 * background refresh later replaces it through setState. The providers feed build() with the
 * language code and the repository, which in turn takes its folder and API base from providers.
 * The refresh waits for the settings to finish loading. A generation counter shared by successive
 * builds keeps late answers of an earlier build from overwriting the list of a newer one.
 */
#include "AnnouncementsNotifier.h"

#include "settings/ServiceAddresses.h"
#include "settings/SettingsNotifier.h"
#include "state/WhenFinished.h"

#include <QLocale>
#include <QStandardPaths>

namespace brivon {

const state::Provider<QString> announcementsFolderProvider{"announcementsFolder", [](state::Ref&) {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/announcements");
}};

namespace {

// The system's language code; the app's default language where the system names none ("C").
QString systemLanguageCode() {
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return languageCode(supportedLanguages.front());
    // Only the part before the first underscore counts: "pt_BR" gives "pt".
    return system.name().section(u'_', 0, 0);
}

}  // namespace

const state::Provider<QString> announcementsLanguageProvider{"announcementsLanguage", [](state::Ref& ref) {
    const std::optional<Language> chosen = ref.watch(settingsProvider).locale;
    return chosen ? languageCode(*chosen) : systemLanguageCode();
}};

const state::Provider<std::shared_ptr<AnnouncementsRepository>> announcementsRepositoryProvider{
    "announcementsRepository", [](state::Ref& ref) {
        // The path is taken once and captured, so this repository gets the same folder at each
        // call of its function.
        const QString folder = ref.read(announcementsFolderProvider);
        return std::make_shared<AnnouncementsRepository>(ref.read(serviceAddressesProvider).apiBaseUrl,
                                                         [folder] { return folder; }, AnnouncementsRepository::Timeouts{});
    }};

const state::NotifierProvider<AnnouncementsNotifier> announcementsProvider{"announcements"};

AnnouncementList AnnouncementsNotifier::build(state::Ref& ref) {
    const QString language = ref.watch(announcementsLanguageProvider);
    const std::shared_ptr<AnnouncementsRepository> repository = ref.watch(announcementsRepositoryProvider);
    // context_ outlives a single build, so continuations of an earlier build can still run; the
    // number each one captured tells them they are stale.
    const int generation = ++generation_;
    const auto refresh = [this, generation, language, repository] {
        if (generation != generation_) return;
        state::whenFinished(repository->refresh(language, platform), &context_,
                            [this, generation](QFuture<std::optional<AnnouncementList>> refreshed) {
                                // A future can end without a result, and result() must not be
                                // asked of it then. An empty optional means the refresh failed or
                                // was superseded, and the list on show stays.
                                if (generation != generation_ || refreshed.resultCount() == 0 || !refreshed.result()) return;
                                setState(*refreshed.result());
                            });
    };
    // Until the stored preferences are read the chosen language is unknown: asking in the system's
    // would only be superseded. The load always ends, also when it fails.
    state::whenFinished(ref.notifier(settingsProvider).loaded(), &context_, [refresh](QFuture<void>) { refresh(); });
    return repository->cached();
}

}  // namespace brivon
