/*
 * Finds the engine library and looks up its functions by name, doing nothing until a function is
 * first asked for. That request goes through symbol(), which opens the library if needed, and the
 * address found is kept for later calls. Failures surface as EngineBindingError.
 */
#include "BrivonEngineBindings.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace brivon {

namespace {

// For an executable at /opt/app/bin/app the link gives that path, and the result is /opt/app/bin.
QString runningExecutableFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString loaderError() {
    // Reading the error also clears it, so it is read once; null means none is pending.
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("erro desconhecido");
}

void* openLibrary(const QString& path) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails at open and
    // not in the middle of a call.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw EngineBindingError(QStringLiteral("[audio] não foi possível abrir %1: %2").arg(path, loaderError()).toStdString());
    return library;
}

}  // namespace

BrivonEngineBindings::BrivonEngineBindings(QString executableFolder) : executableFolder_(std::move(executableFolder)) {}

BrivonEngineBindings::~BrivonEngineBindings() {
    // Function pointers handed out earlier must not be called after this.
    if (library_) dlclose(library_);
}

void BrivonEngineBindings::open() {
    // Set only by a successful open, so a failure leaves it null and the next call starts over.
    if (library_) return;
    const QString chosen = qEnvironmentVariable(libraryVariable);
    if (!chosen.isEmpty()) {
        if (QDir::isRelativePath(chosen))
            throw EngineBindingError(QStringLiteral("[audio] %1 precisa ser um caminho absoluto: %2")
                                         .arg(libraryVariable, chosen)
                                         .toStdString());
        library_ = openLibrary(chosen);
        origin_ = chosen;
        return;
    }
    const QString folder = executableFolder_.isEmpty() ? runningExecutableFolder() : executableFolder_;
    const QString beside = QDir(folder).absoluteFilePath(libraryFileName);
    if (QFileInfo::exists(beside)) {
        // A library that is there but does not load is an error, not a reason to look elsewhere.
        library_ = openLibrary(beside);
        origin_ = beside;
        return;
    }
    // A null path gives a handle to the program itself, through which symbol() finds functions the
    // process exports.
    library_ = dlopen(nullptr, RTLD_NOW);
    if (!library_) throw EngineBindingError(QStringLiteral("[audio] processo sem símbolos: %1").arg(loaderError()).toStdString());
    origin_.clear();
}

void* BrivonEngineBindings::symbol(const char* name) {
    open();
    dlerror();
    void* found = dlsym(library_, name);
    if (!found)
        throw EngineBindingError(QStringLiteral("[audio] função %1 ausente em %2")
                                     .arg(QString::fromLatin1(name), origin_.isEmpty() ? QStringLiteral("processo") : origin_)
                                     .toStdString());
    return found;
}

BrivonEngineBindings::AnalyzeFile BrivonEngineBindings::analyzeFile() {
    // A failed lookup throws before the assignment, so nothing invalid is kept.
    if (!analyzeFile_) analyzeFile_ = reinterpret_cast<AnalyzeFile>(symbol("brv_audio_analyze_file"));
    return analyzeFile_;
}

BrivonEngineBindings::SourceRead BrivonEngineBindings::sourceRead() {
    if (!sourceRead_) sourceRead_ = reinterpret_cast<SourceRead>(symbol("brv_audio_source_read"));
    return sourceRead_;
}

}  // namespace brivon
