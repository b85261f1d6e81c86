/*
 * Puts a scene file on a real editor page. The constructor first fills the container with the
 * media root, language, scene and selection, then builds the window and pushes the page, which
 * works from that shared container. Callers follow with show() for a size and settle() to let
 * pending events run. The first layer gets selected, so the scene needs at least one.
 */
#pragma once

// The editor page of a scene file over a media root, as a user has it open: a language (English
// unless told), the theme,
// the navigator's page stack, the first layer selected. For the benchmark and the screenshots.
#include "TestSupport.h"

#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "editor/screen/EditorScreen.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "model/Json.h"
#include "model/SceneJsonReader.h"
#include "render/RenderContext.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"

#include <QFile>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace brivon::testing {

class EditorPageRig {
public:
    EditorPageRig(const QString& sceneFile, const QString& mediaRoot, std::vector<state::Override> more = {},
                  const QString& language = QStringLiteral("en"))
        : container(withMediaRoot(mediaRoot, std::move(more))) {
        RenderContext::registerAssetFonts(QStringLiteral(BRIVON_ASSETS));
        await(container.notifier(mediaStoreProvider).init());
        const auto l10n = lookupAppLocalizations(language);
        container.notifier(l10nProvider).setCurrent(l10n);
        QFile file(sceneFile);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("[bench] cena ilegível");
        const ScenePtr scene = sceneFromJson(decodeJson(file.readAll()), *l10n);
        container.notifier(sceneProvider).load(scene);
        container.notifier(selectionProvider).select(scene->mappings.front()->id);

        LocalizationScope::install(window, l10n);
        buildBrivonTheme().applyTo(window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* pages = new QStackedWidget(&window);
        layout->addWidget(pages);
        // An empty page lies at the bottom of the stack before the navigator attaches, so the
        // editor is pushed over something, as over a home page.
        pages->addWidget(new QWidget(pages));
        container.read(navigatorKeyProvider)->attach(pages);
        page = new EditorScreen(container);
        container.read(navigatorKeyProvider)->push(page);
    }
    ~EditorPageRig() { container.read(navigatorKeyProvider)->detach(); }

    // Static because it runs in the initialiser list, before any member exists: the container
    // takes its overrides at construction. The media root goes in after the caller's own
    // overrides.
    static std::vector<state::Override> withMediaRoot(const QString& mediaRoot, std::vector<state::Override> more) {
        more.push_back(mediaRootProvider.overrideWithValue(mediaRoot));
        return more;
    }

    void show(const QSize& size) {
        window.resize(size);
        window.show();
        settle();
    }
    // A round ends early when nothing is pending, so this counts passes, not time: 40 rounds take
    // roughly 400 ms at most, and often far less.
    static void settle(int rounds = 40) {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Declared before the window and so destroyed after it: the widgets under the window can still
    // reach the container while they are torn down.
    state::Container container;
    QWidget window;
    EditorScreen* page;
};

}  // namespace brivon::testing
